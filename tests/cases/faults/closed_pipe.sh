# A reader of standard output that goes away early. Decoding ends with success, since the
# reader had all it wanted, and says the output was cut short; encoding fails with the write
# error it is (the stream is not complete). Either way the input stays, with
# --delete-input-file too.
source "$CASE_DIR/faults.inc"
make_test_wav --samples 400000 --signal noise a.wav
velk -s -b 4608 -o a.velk a.wav
sha256sum a.wav a.velk > .sums
velk -s -d -c --delete-input-file a.velk | head -c 100 | wc -c; echo "decode: status ${PIPESTATUS[0]}"
velk -s -c --delete-input-file a.wav | head -c 100 | wc -c; echo "encode: status ${PIPESTATUS[0]}"
# Not silenced, the closing line says the output was cut short rather than "done".
velk -d -c a.velk 2> .err | head -c 100 > /dev/null; echo "decode: status ${PIPESTATUS[0]}"
tail -n 1 .err
intact
left
