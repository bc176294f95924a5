"$BUILD_DIR/make_test_wav" --samples 100 a.wav
touch a.velk
velk -s -f a.wav && [ -s a.velk ] && echo "a.velk overwritten"
velk -s --force --no-force a.wav
