# -c writes the stream to standard output; from a pipe the input gives the same stream. The
# default seek points cannot be written back there, which is said unless --no-seektable.
"$BUILD_DIR/make_test_wav" --samples 5000 a.wav
velk -s -c a.wav > file.out
velk -s -c --no-seektable a.wav > noseek.out
cat a.wav | velk -s - > piped.out
head -c 4 file.out; echo
cmp file.out piped.out && echo "same stream from a pipe"
cmp file.out noseek.out && echo "no seek table either way"
[ ! -e a.velk ] && echo "no file written"
