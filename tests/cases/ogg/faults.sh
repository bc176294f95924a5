# Writing Ogg where it cannot go: a full device as the output file and as standard output, a
# disk that fills up half-way (a file size limit stands in for it), a reader of standard output
# that goes away. Each fails with the reason, removes what it had written to a regular file and
# leaves the input in place even with --delete-input-file; decoding an Ogg stream to a full
# device fails the same way.
source "$CASE_DIR/../faults/faults.inc"
inputs
velk -s --ogg -o a.ogg a.wav && sha256sum a.wav a.ogg > .sums
velk -s -f --ogg --delete-input-file -o /dev/full a.wav; echo "encode to /dev/full: status $?"
velk -s --ogg --no-seektable --delete-input-file -c a.wav > /dev/full; echo "encode to a full standard output: status $?"
velk -s -d -f --delete-input-file -o /dev/full a.ogg; echo "decode to /dev/full: status $?"
trap '' XFSZ
(ulimit -f 16; velk -s --ogg --delete-input-file -o big.ogg a.wav); echo "encode to a disk that fills: status $?"
make_test_wav --samples 400000 --signal noise long.wav
velk -s --ogg --no-seektable -c long.wav | head -c 100 | wc -c; echo "encode to a closed pipe: status ${PIPESTATUS[0]}"
rm long.wav
intact
ls | grep -v -x -e a.wav -e a.ogg -e a.velk | sed 's/^/left: /'
