# The PADDING block and the SEEKTABLE take exactly their room: a 4-byte block header, the
# padding bytes, 18 bytes per seek point.
"$BUILD_DIR/make_test_wav" --seconds 2 a.wav
size() { stat -c %s "$1"; }
velk -s -0 -o default.velk a.wav
velk -s -0 -P 0 -o nopad.velk a.wav
velk -s -0 --no-padding -o nopadding.velk a.wav
velk -s -0 -P 100 -o pad100.velk a.wav
velk -s -0 --no-seektable -o noseek.velk a.wav
velk -s -0 -S 1s -o everysecond.velk a.wav
velk -s -0 -S 5x -S X -S 44100 -o five.velk a.wav
echo "default padding: $(( $(size default.velk) - $(size nopad.velk) ))"
echo "no padding: $(( $(size nopadding.velk) - $(size nopad.velk) ))"
echo "padding 100: $(( $(size pad100.velk) - $(size nopad.velk) ))"
echo "default seek points: $(( $(size default.velk) - $(size noseek.velk) ))"
echo "one a second: $(( $(size everysecond.velk) - $(size noseek.velk) ))"
echo "5x, X and 44100: $(( $(size five.velk) - $(size noseek.velk) ))"
