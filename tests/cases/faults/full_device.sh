# A full device, as the output file and as standard output, for encoding and decoding; and a
# disk that fills up half-way (a file size limit stands in for it). Each fails with the reason,
# removes what it had written to a regular file, never removes the device, and leaves the input
# in place even with --delete-input-file. The decoded audio here is less than one piece of
# output (256 KiB), so the decodes find their writes failed when they close the output.
source "$CASE_DIR/faults.inc"
inputs
velk -s -f --delete-input-file -o /dev/full a.wav; echo "encode to /dev/full: status $?"
velk -s --delete-input-file -c a.wav > /dev/full; echo "encode to a full standard output: status $?"
velk -s -d -f --delete-input-file -o /dev/full a.velk; echo "decode to /dev/full: status $?"
velk -s -d --delete-input-file -c a.velk > /dev/full; echo "decode to a full standard output: status $?"
[ -c /dev/full ] && echo "/dev/full is still there"
trap '' XFSZ
(ulimit -f 16; velk -s --delete-input-file -o big.velk a.wav); echo "encode to a disk that fills: status $?"
(ulimit -f 16; velk -s -d --delete-input-file -o big.wav a.velk); echo "decode to a disk that fills: status $?"
intact
left
