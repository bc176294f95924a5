# velk --picture stores an image as a PICTURE block: its MIME type, size and depth read from
# the image itself, the type and description as given, the bytes exactly the file's. The
# options that describe a picture go to the --picture before them; before any, to the first.
# Read back by a reader of our own; the audio is untouched.
images() { /usr/bin/python3 "$CASE_DIR/images.py" "$@"; }
pictures() { /usr/bin/python3 "$CASE_DIR/picture_blocks.py" "$1"; }
images png cover.png 60 40
images palette icon.png 32 32
images gif dot.gif
images jpeg back.jpg 1200 900
printf 'BM not an image velk reads' > logo.bmp
make_test_wav --samples 5000 a.wav
sha256sum cover.png icon.png dot.gif back.jpg logo.bmp | cut -c 1-16
velk -s --picture=cover.png --picture-description='Front 🎵' -o one.velk a.wav && pictures one.velk
velk -s --picture-type=1 --picture=icon.png --picture=back.jpg --picture-type=4 --picture-description=Back \
  --picture=dot.gif --picture=logo.bmp --picture-mime=image/bmp --picture-type=19 -o many.velk a.wav &&
  pictures many.velk
velk -s -d -o many.wav many.velk && cmp many.wav a.wav && echo "the audio as it was"
velk -s --ogg --picture=cover.png -o one.ogg a.wav && velk -s -t one.ogg && echo "Ogg with a picture tests ok"
echo "-- encoded again, a VELK file keeps its pictures, and a new one joins them"
velk -s -8 --picture=back.jpg --picture-type=4 -o again.velk many.velk && pictures again.velk
velk -s -8 --picture=icon.png --picture-type=1 -o twice.velk many.velk; echo "a second 32x32 icon: status $?"
echo "-- refused, nothing written"
row() {
  echo "-- $*"
  velk -s "$@" -o out.velk a.wav; echo "status $?"
}
row --picture=logo.bmp
row --picture=missing.png
row --picture-type=21 --picture=cover.png
row --picture-type=x --picture=cover.png
row --picture-type=1 --picture=cover.png
row --picture=icon.png --picture-type=1 --picture=icon.png --picture-type=1
row --picture=icon.png --picture-type=2 --picture=dot.gif --picture-type=2
row --picture-mime="$(printf 'image/\x01')" --picture=logo.bmp
row --picture-description="$(printf '\xff')" --picture=cover.png
row --picture-type=3
truncate -s 17M big.png && row --picture-mime=image/png --picture=big.png
velk -s -d --picture=cover.png -o x.wav one.velk; echo "decoding with --picture: status $?"
ls
