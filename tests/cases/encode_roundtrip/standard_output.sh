# -c: the stream on standard output decodes to the input, from a pipe as well.
make_test_wav --seconds 1 in.wav
velk -s -c in.wav > out.velk 2>/dev/null
velk -s -t out.velk && velk -s -d -o out.wav out.velk && cmp in.wav out.wav && echo "-c: same"
velk -s -c --no-seektable in.wav | velk -s -d -c - > piped.wav && cmp in.wav piped.wav && echo "through pipes: same"
