# --skip at or beyond the end of an input of known length fails; the time form counts too.
"$BUILD_DIR/make_test_wav" --samples 1000 a.wav
head -c 4000 /dev/zero > a.raw
velk -s --skip=1000 a.wav
velk -s --skip=0:01 a.wav
velk -s --skip=2000 --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 a.raw
status=$?
ls
exit $status
