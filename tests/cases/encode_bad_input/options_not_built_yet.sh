# Options whose parts arrive later fail each file with one line, before any output is made.
"$BUILD_DIR/make_test_wav" --samples 100 a.wav
velk -s --replay-gain a.wav
status=$?
ls
exit $status
