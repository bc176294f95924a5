# An input that is a folder or does not exist: encoding, decoding and testing fail with the
# reason, create nothing and remove nothing, with --delete-input-file too.
source "$CASE_DIR/faults.inc"
mkdir sound.wav stream.velk
velk -s --delete-input-file sound.wav; echo "encode a folder: status $?"
velk -s -d --delete-input-file stream.velk; echo "decode a folder: status $?"
velk -s -t stream.velk; echo "test a folder: status $?"
velk -s --delete-input-file missing.wav; echo "encode a missing file: status $?"
velk -s -d --delete-input-file missing.velk; echo "decode a missing file: status $?"
velk -s -t missing.velk; echo "test a missing file: status $?"
ls
