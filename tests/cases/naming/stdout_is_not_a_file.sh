# With -c the output is standard output, even when a file named "-" exists.
"$BUILD_DIR/make_test_wav" --samples 100 a.wav
touch ./-
velk -s -c a.wav > out.velk && [ -s out.velk ] && [ ! -s ./- ] && echo "encoded to standard output"
make_test_wav --samples 100 song.wav
make_test_velk song.wav song.velk
velk -s -d -c song.velk > out.wav && cmp song.wav out.wav && [ ! -s ./- ] && echo "decoded to standard output"
