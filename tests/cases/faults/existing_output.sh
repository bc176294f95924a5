# An output that exists already is never overwritten without -f: here a.wav and a.velk are each
# the other's output. The file fails with the advice, the old output keeps its bytes and the
# input stays, with --delete-input-file too.
source "$CASE_DIR/faults.inc"
inputs
velk -s --delete-input-file a.wav; echo "encode: status $?"
velk -s -d --delete-input-file a.velk; echo "decode: status $?"
velk -s --delete-input-file -o a.velk a.wav; echo "encode with -o: status $?"
intact
left
