# Bytes after the end of a native stream are never passed over in silence: another stream
# written after it, stray bytes, a tag another program appended. Testing says once what was
# not read and fails without "ok"; decoding writes the first stream whole, says what it left
# and keeps the input even with --delete-input-file. The same at one thread and with frames
# decoded ahead, and from a pipe. A clean file still tests ok and is deleted.
source "$CASE_DIR/unread.inc"
make_test_wav --samples 10000 --seed 1 a.wav
make_test_wav --samples 7000 --seed 2 b.wav
velk -s -b 2304 a.wav b.wav
# An APE tag of one item, with a header, and an ID3v1 tag after it.
ape() {  # ape FLAGS: the 32-byte header or footer of a tag of 49 bytes of items
  printf 'APETAGEX\xd0\x07\x00\x00\x51\x00\x00\x00\x01\x00\x00\x00'"$1"'\x00\x00\x00\x00\x00\x00\x00\x00'
}
item() { printf '\x05\x00\x00\x00\x00\x00\x00\x00Title\x00velk!'; head -c 30 /dev/zero; }
id3v1() { printf 'TAG'; head -c 125 /dev/zero | tr '\0' ' '; }
cp a.velk clean.velk
cat a.velk b.velk > two.velk
velk -s -c a.wav b.wav > both.velk 2> both.err
{ cat a.velk; tail -c 1000 b.wav; } > junk.velk
{ cat a.velk; printf 'x'; } > byte.velk
{ cat a.velk; id3v1; } > id3.velk
{ cat a.velk; ape '\x00\x00\x00\xa0'; item; ape '\x00\x00\x00\x80'; id3v1; } > ape.velk
cat both.err
for name in clean two both junk byte id3 ape; do try_unread $name.velk; done
# Encoding a stream again reads only the first of two: the input stays, with the reason.
cp two.velk in.velk
velk -s -f --delete-input-file -o again.velk in.velk; echo "encoded again: status $?, input $([ -e in.velk ] && echo kept || echo deleted)"
velk -s -d -f -o again.wav again.velk && cmp -s again.wav a.wav && echo "encoded again: a.wav"
rm -f in.velk again.*
