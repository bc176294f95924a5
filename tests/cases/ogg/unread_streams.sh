# What an Ogg file holds besides the stream decoded is named, never passed over in silence:
# other logical streams beside it (multiplexed), later links of a chain, bytes after the last
# page, a tag appended to the file. Testing says it once and fails without "ok"; decoding
# writes the stream whole and keeps the input even with --delete-input-file. The same at one
# thread and at four, and from a pipe. A file of one stream still tests ok and is deleted.
source "$CASE_DIR/../safety/unread.inc"
make_test_wav --samples 10000 --seed 1 a.wav
make_test_wav --samples 7000 --seed 2 b.wav
make_test_wav --samples 5000 --seed 3 c.wav
velk -s --ogg --serial-number=7 -b 2304 a.wav b.wav c.wav
id3v1() { printf 'TAG'; head -c 125 /dev/zero | tr '\0' ' '; }
cp a.ogg clean.ogg
cat a.ogg b.ogg > chained.ogg
velk -s --ogg --serial-number=7 -o b7.ogg b.wav && cat a.ogg b7.ogg > same_serial.ogg
cat a.ogg b.ogg c.ogg > chained3.ogg
oggz-merge -o merged.ogg a.ogg b.ogg
{ cat a.ogg; tail -c 500 b.wav; } > junk.ogg
{ cat a.ogg; id3v1; } > id3.ogg
{ cat a.ogg b.ogg; id3v1; } > chained_id3.ogg
for name in clean chained same_serial chained3 merged junk id3 chained_id3; do try_unread $name.ogg --ogg; done
# The second stream of the merged file, chosen by its number: the first is the other one.
velk -s -d --serial-number=8 -o eight.wav merged.ogg; echo "merged, serial 8: status $?"
cmp -s eight.wav b.wav && echo "merged, serial 8: b.wav"
rm -f eight.wav
