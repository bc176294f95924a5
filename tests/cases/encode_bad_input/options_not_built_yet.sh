# Options whose parts arrive later fail each file with one line, before any output is made.
"$BUILD_DIR/make_test_wav" --samples 100 a.wav
touch a.cue
velk -s --replay-gain a.wav
velk -s --cuesheet=a.cue a.wav
status=$?
ls
exit $status
