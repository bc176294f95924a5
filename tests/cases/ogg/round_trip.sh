# --ogg: every preset, width and channel count, from files and from standard input, decodes to
# the input; the signature is checked, the pages are right and oggz-validate finds nothing.
check() {  # name samples blocksize: an .ogg that tests, validates and decodes to the .wav
  velk -s -t "$1.ogg" && oggz-validate "$1.ogg" && velk -s -f -d -o "$1.out.wav" "$1.ogg" &&
    cmp "$1.wav" "$1.out.wav" && python3 "$CASE_DIR/ogg_pages.py" check "$1.ogg" "$2" "$3"
}
make_test_wav --samples 30001 --seed 3 stereo.wav
for level in 0 1 2 3 4 5 6 7 8; do
  cp stereo.wav "level$level.wav"
  blocksize=4608
  [ $level -lt 3 ] && blocksize=1152
  velk -s -$level --ogg "level$level.wav" && check "level$level" 30001 $blocksize && echo "-$level: same"
done
for bits in 8 16 24; do
  for channels in 1 2 3 4 5 6 7 8; do
    name="c${channels}_b$bits"
    make_test_wav --samples 9000 --bits $bits --channels $channels --seed $channels "$name.wav"
    velk -s --ogg "$name.wav" && check "$name" 9000 4608 && echo "$channels channels, $bits bits: same"
  done
done
# From standard input, to a file and to standard output.
cp stereo.wav piped.wav
velk -s --ogg -o piped.ogg - < stereo.wav && check piped 30001 4608 && echo "from a pipe: same"
cp stereo.wav stdout.wav
velk -s --ogg -c --no-seektable stereo.wav > stdout.ogg && check stdout 30001 4608 && echo "to standard output: same"
velk -s --ogg -c --no-seektable - < stereo.wav | velk -s -d --ogg -c - > through.wav && cmp stereo.wav through.wav &&
  echo "through pipes: same"
# -V with Ogg.
cp stereo.wav verified.wav
velk -s -V --ogg verified.wav && check verified 30001 4608 && echo "-V: same"
