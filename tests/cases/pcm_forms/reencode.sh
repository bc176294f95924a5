# VELK files given to the encoder are decoded, checked against their MD5 signature and encoded
# again with the new settings, keeping their tags; the outputs are named as every encode names
# them, with "_new" only where the output would otherwise have the input's own name. A file is never its own output, a damaged one is not encoded again (and stays), and a
# good one may be deleted once encoded again.
mkdir old new new/old
make_test_wav --seconds 4 --seed 1 a.wav
make_test_wav --seconds 3 --seed 2 --bits 24 --channels 6 b.wav
velk -s -0 -T ARTIST=Someone -o old/a.velk a.wav
velk -s -0 -T TITLE=Other -o old/b.velk b.wav
velk -s -8 -f --output-prefix=new/ old/*.velk; echo "velk -8 -f --output-prefix=new/ old/*.velk: status $?"
ls new/old
for f in a b; do
  velk -s -t new/old/${f}.velk && velk -s -d -o $f.out.wav new/old/${f}.velk && cmp $f.out.wav $f.wav &&
    echo "$f: the audio"
done
[ "$(stat -c %s new/old/a.velk)" -lt "$(stat -c %s old/a.velk)" ] && echo "a: smaller at -8 than at -0"
echo "tags kept: $(grep -a -c 'ARTIST=Someone' new/old/a.velk) $(grep -a -c 'TITLE=Other' new/old/b.velk)"

velk -s -8 old/a.velk && ls old/a_new.velk
cp old/a.velk before.velk
velk -s -f -o old/a.velk old/a.velk; echo "its own output: status $?"
cmp old/a.velk before.velk && echo "old/a.velk untouched"

cp old/a.velk bad.velk
size=$(stat -c %s bad.velk)
printf '\x55' | dd of=bad.velk bs=1 seek=$((size - 3000)) conv=notrunc status=none
velk -s --delete-input-file bad.velk; echo "damaged: status $?"
ls bad.*
velk -s --delete-input-file -o moved.velk old/b.velk; echo "with --delete-input-file: status $?"
ls old
