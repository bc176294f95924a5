# --sector-align over three files: the second is shorter than what the first carries over
# lacks to a sector, so it is carried on whole; the last is padded with silence.
"$BUILD_DIR/make_test_wav" --samples 1000 --seed 1 a.wav
"$BUILD_DIR/make_test_wav" --samples 100 --seed 2 b.wav
"$BUILD_DIR/make_test_wav" --samples 700 --seed 3 c.wav
"$BUILD_DIR/make_test_wav" --samples 1176 --seed 4 exact.wav
"$BUILD_DIR/make_test_wav" --samples 1000 --channels 1 mono.wav
velk -s --sector-align a.wav b.wav c.wav
velk -s --sector-align exact.wav
velk -s --sector-align mono.wav
