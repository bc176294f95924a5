# velk-tag adds, lists, exports and removes pictures; each edit leaves the frames and
# STREAMINFO as they were, and an exported picture is the image file byte for byte. The rules
# of pictures together, and options placed where they do not belong, are refused before any
# file is touched.
source "$CASE_DIR/../tag/tag.inc"
images() { /usr/bin/python3 "$CASE_DIR/images.py" "$@"; }
pictures() { /usr/bin/python3 "$CASE_DIR/picture_blocks.py" "$1"; }
images png cover.png 60 40
images palette icon.png 32 32
images jpeg back.jpg 800 800
make_test_wav --samples 5000 a.wav && velk -s -o a.velk a.wav && keep a.velk
velk-tag --add-picture=cover.png --picture-description='Front' --add-picture=back.jpg --picture-type=4 \
  --add-picture icon.png --picture-type=1 a.velk && pictures a.velk
unchanged a.velk
velk-tag -l a.velk | sed -n '/PICTURE/,/data:/p'
velk-tag --json a.velk | /usr/bin/python3 -c '
import json, sys
for block in json.load(sys.stdin)["blocks"]:
    if block["type"] == "PICTURE":
        print(block["picture_type"], block["mime_type"], block["width"], block["height"], block["data_length"])'
velk-tag --export-picture=out1.png a.velk && cmp out1.png cover.png && echo "picture 1 is cover.png"
velk-tag --export-picture=out3.png --picture-index=3 a.velk && cmp out3.png icon.png && echo "picture 3 is icon.png"
velk-tag --remove-pictures --picture-type=4 a.velk && pictures a.velk
velk-tag --remove-pictures a.velk && pictures a.velk && echo "no pictures left"
unchanged a.velk
echo "-- refused"
cp a.velk b.velk && velk-tag --add-picture=icon.png --picture-type=1 b.velk && sums b.velk
row() {
  echo "-- $*"
  velk-tag "$@" b.velk; echo "status $?"
}
row --add-picture=icon.png --picture-type=1
row --add-picture=cover.png --picture-type=1
row --add-picture=missing.png
row --add-picture=a.wav
row --export-picture=x.png --picture-index=2
row --export-picture=x.png --picture-index=0
row --remove-pictures --picture-description=x
row --export-picture=x.png --picture-type=3
row --picture-type=3
row --export-picture=b.velk
intact
ls
