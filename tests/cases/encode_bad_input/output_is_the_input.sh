# Even with -f, an output that is the input itself (by name or through a link) is refused
# before it could truncate the input.
"$BUILD_DIR/make_test_wav" --samples 100 a.wav
cp a.wav copy.wav
velk -s -f -o a.wav a.wav
ln a.wav a.velk
velk -s -f a.wav
cmp a.wav copy.wav && echo "input unchanged"
