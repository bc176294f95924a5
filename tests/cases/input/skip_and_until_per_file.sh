# Bad positions are usage errors of each file; the loop goes on with the next one.
"$BUILD_DIR/make_test_wav" --seconds 3 a.wav
"$BUILD_DIR/make_test_wav" --seconds 3 b.wav
velk -s --skip=+5 a.wav b.wav
velk -s --until=1.5 a.wav
velk -s --skip=0:01.5 --until=-0:01 a.wav
