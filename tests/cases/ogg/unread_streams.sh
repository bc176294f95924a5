# What an Ogg file holds besides the stream decoded is named, never passed over in silence:
# other logical streams beside it (multiplexed), later links of a chain, bytes after the last
# page, a tag appended to the file. Testing says it once and fails without "ok"; decoding
# writes the stream whole and keeps the input even with --delete-input-file. The same at one
# thread and at four, and from a pipe. A file of one stream still tests ok and is deleted.
make_test_wav --samples 10000 --seed 1 a.wav
make_test_wav --samples 7000 --seed 2 b.wav
make_test_wav --samples 5000 --seed 3 c.wav
velk -s --ogg --serial-number=7 -b 2304 a.wav b.wav c.wav
id3v1() { printf 'TAG'; head -c 125 /dev/zero | tr '\0' ' '; }
cp a.ogg clean.ogg
cat a.ogg b.ogg > chained.ogg
cat a.ogg b.ogg c.ogg > chained3.ogg
oggz-merge -o merged.ogg a.ogg b.ogg
{ cat a.ogg; tail -c 500 b.wav; } > junk.ogg
{ cat a.ogg; id3v1; } > id3.ogg
{ cat a.ogg b.ogg; id3v1; } > chained_id3.ogg
for name in clean chained chained3 merged junk id3 chained_id3; do
  for threads in 1 4; do
    velk -s -j$threads -t $name.ogg 2> test.$threads; echo "status $?" >> test.$threads
    cp $name.ogg in.ogg
    velk -s -f -j$threads -d --delete-input-file in.ogg 2> decode.$threads; echo "status $?" >> decode.$threads
    [ -e in.ogg ] && echo "input kept" >> decode.$threads || echo "input deleted" >> decode.$threads
    cmp -s in.wav a.wav && echo "output: a.wav" >> decode.$threads
    rm -f in.wav
  done
  cmp -s test.1 test.4 && cmp -s decode.1 decode.4 && same="the same at -j4" || same="-j4 DIFFERS"
  echo "== $name ($same)"
  sed 's/^/  -t: /' test.1
  sed 's/^/  -d: /; s/in\.ogg/IN/' decode.1
  cat $name.ogg | velk -s --ogg -t - 2>&1 | sed 's/^/  pipe: /'
done
# The second stream of the merged file, chosen by its number: the first is the other one.
velk -s -d --serial-number=8 -o eight.wav merged.ogg; echo "merged, serial 8: status $?"
cmp -s eight.wav b.wav && echo "merged, serial 8: b.wav"
rm -f in.ogg eight.wav test.* decode.*
