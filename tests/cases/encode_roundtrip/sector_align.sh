# --sector-align over three files: the streams decode to the inputs in order plus silence,
# and together make a whole number of 2352-byte sectors.
make_test_wav --samples 1000 --seed 1 a.wav
make_test_wav --samples 100 --seed 2 b.wav
make_test_wav --samples 700 --seed 3 c.wav
velk -s --sector-align a.wav b.wav c.wav 2>/dev/null
: > decoded.raw
: > inputs.raw
for name in a b c; do
  velk -s -d --force-raw-format --endian=little --sign=signed -o $name.raw $name.velk 2>/dev/null || : > $name.raw
  cat $name.raw >> decoded.raw
  tail -c +45 $name.wav >> inputs.raw
  echo "$name: $(( $(stat -c %s $name.raw) / 4 )) samples"
done
head -c $((552 * 4)) /dev/zero >> inputs.raw
echo "sectors: $(( $(stat -c %s decoded.raw) / 2352 )) remainder $(( $(stat -c %s decoded.raw) % 2352 ))"
cmp inputs.raw decoded.raw && echo "same"
