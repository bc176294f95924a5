# --serial-number: the first file gets the number given (0 to 4294967295, anything else
# refused) and each next file one more, wrapping; without
# it the files of a run get consecutive numbers from a random start. Decoding follows the
# first stream, or with --serial-number only the stream of that number.
serial() { python3 "$CASE_DIR/ogg_pages.py" serial "$1"; }
make_test_wav --samples 7000 --seed 1 a.wav
make_test_wav --samples 9000 --seed 2 b.wav
make_test_wav --samples 5000 --seed 3 c.wav
velk -s --ogg --serial-number=7 a.wav b.wav
echo "a: $(serial a.ogg), b: $(serial b.ogg)"
velk -s -f --ogg --serial-number=4294967295 a.wav b.wav
echo "a: $(serial a.ogg), b: $(serial b.ogg)"
for value in -1 4294967296; do
  velk -s -f --ogg --serial-number=$value c.wav; echo "$value: status $?"
done
[ -e c.ogg ] || echo "c.ogg: not made"
velk -s -f --ogg a.wav b.wav
first=$(serial a.ogg) second=$(serial b.ogg)
[ $(((first + 1) & 0xFFFFFFFF)) -eq "$second" ] && echo "random start: consecutive"
# Both streams in one file, page by page: each is found by its number.
velk -s -f --ogg --serial-number=7 a.wav b.wav
python3 "$CASE_DIR/ogg_pages.py" interleave a.ogg b.ogg both.ogg
velk -s -d -o first.wav both.ogg && cmp first.wav a.wav && echo "both.ogg: the first stream"
velk -s -d --serial-number=8 -o eight.wav both.ogg && cmp eight.wav b.wav && echo "both.ogg, serial 8: b.wav"
velk -s -d --serial-number=7 --skip=1000 -o seven.wav both.ogg && velk -s -d --skip=1000 -o a_skipped.wav a.ogg &&
  cmp seven.wav a_skipped.wav && echo "both.ogg, serial 7 from 1000: as a.ogg"
velk -s -d --serial-number=9 -o none.wav both.ogg
echo "serial 9: status $?"
[ -e none.wav ] || echo "none.wav: not made"
