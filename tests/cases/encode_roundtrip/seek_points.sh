# Seek points asked for with -S are filled in, so that a decode starting inside the stream
# finds its place: the part decoded equals that part of the whole.
make_test_wav --samples 200000 in.wav
velk -s -S 4x -S X -S 150000 in.wav
velk -s -d --force-raw-format --endian=little --sign=signed -o all.raw in.velk
velk -s -d --force-raw-format --endian=little --sign=signed --skip=160001 --until=+1000 -o part.raw in.velk
tail -c +$((160001 * 4 + 1)) all.raw | head -c 4000 | cmp - part.raw && echo "seek: same"
