# An existing output fails that file only; the next file is still handled.
"$BUILD_DIR/make_test_wav" --samples 100 a.wav
"$BUILD_DIR/make_test_wav" --samples 100 b.wav
touch a.velk
velk -s a.wav b.wav
status=$?
[ -s a.velk ] || echo "a.velk left alone"
[ -s b.velk ] && echo "b.velk written"
exit $status
