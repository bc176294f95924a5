# Damaged and odd Ogg input: a damaged or missing page is a clear error, or with -F a gap the
# decoding goes past; a stream cut inside a packet ends early, named so; other logical streams
# after or among the pages are skipped; input of the wrong kind, or of another mapping version,
# fails with its reason. No partial output stays.
make_test_wav --samples 40000 --seed 9 a.wav
make_test_wav --samples 10000 --seed 10 b.wav
velk -s -b 1152 --ogg --serial-number=5 a.wav b.wav
pages="$CASE_DIR/ogg_pages.py"
python3 "$pages" flip a.ogg 5 100 damaged.ogg
python3 "$pages" drop a.ogg 5 missing.ogg
for name in damaged missing; do
  velk -s -t $name.ogg; echo "-t $name.ogg: status $?"
  velk -s -d -o $name.wav $name.ogg; echo "-d $name.ogg: status $?"
  velk -s -F -d -o $name.wav $name.ogg; echo "-F -d $name.ogg: status $?, $(($(stat -c %s $name.wav) - 44)) bytes of audio"
done
head -c 50000 a.ogg > cut.ogg
velk -s -d -o cut.wav cut.ogg; echo "-d cut.ogg: status $?"
# Chained: b.ogg after a.ogg, with another serial number or the same one.
cat a.ogg b.ogg > chained.ogg
velk -s -d -o chained.wav chained.ogg && cmp chained.wav a.wav && echo "chained.ogg: a.wav"
velk -s --ogg --serial-number=5 -o b5.ogg b.wav && cat a.ogg b5.ogg > same_serial.ogg
velk -s -d --until=39000 -o same.wav same_serial.ogg && velk -s -d --until=39000 -o a_until.wav a.ogg &&
  cmp same.wav a_until.wav && echo "same_serial.ogg: a.wav"
# Multiplexed, page by page.
python3 "$pages" interleave b.ogg a.ogg multiplexed.ogg
velk -s -d -o multiplexed.wav multiplexed.ogg && cmp multiplexed.wav b.wav && echo "multiplexed.ogg: b.wav"
# The form is told by the first bytes, so a wrong name or --ogg on native input is no error;
# an empty file is.
velk -s -o a.velk a.wav
velk -s -d --ogg -o x1.wav a.velk && cmp x1.wav a.wav && echo "--ogg on a native stream: a.wav"
cp a.ogg ogg.velk
velk -s -d -o x2.wav ogg.velk && cmp x2.wav a.wav && echo "Ogg named .velk: a.wav"
rm -f x1.wav x2.wav
: > empty.ogg
velk -s -t empty.ogg; echo "empty.ogg: status $?"
python3 "$pages" flip a.ogg 0 5 version.ogg seal  # mapping major version 1 becomes 0
velk -s -d -o x.wav version.ogg; echo "another mapping version: status $?"
ls *.wav
