# A WAVE file with a second "data" chunk, an AIFF file with a second SSND chunk, and files of
# either kind written twice one after the other: the first is encoded, the second is named as
# not encoded, and the input stays even with --delete-input-file (with one INFO line), since
# its sound data was never read. Encoding and decoding give the first chunk's audio exactly;
# the file of one chunk is still deleted.
source "$CASE_DIR/safety.inc"
make_test_wav --samples 1000 --seed 1 a.wav
make_test_wav --samples 1000 --seed 1 --container aiff a.aiff
make_test_wav --samples 500 --seed 2 b.wav
# Appended after the first chunk, with the container's size made to cover it.
{ cat a.wav; printf 'data'; printf '\xd0\x07\x00\x00'; tail -c 2000 b.wav; } > two.wav
put_le32 two.wav 4 $(($(stat -c %s two.wav) - 8))
{ cat a.aiff; printf 'SSND'; printf '\x00\x00\x07\xd8'; head -c 8 /dev/zero; tail -c 2000 b.wav; } > two.aiff
put_be32 two.aiff 4 $(($(stat -c %s two.aiff) - 8))
cat a.wav a.wav > twice.wav
cat a.aiff a.aiff > twice.aiff
for input in a.wav two.wav twice.wav a.aiff two.aiff twice.aiff; do
  cp "$input" "in.${input#*.}"
  velk -s -f --delete-input-file -o out.velk "in.${input#*.}"
  echo "$input: status $?, input $([ -e "in.${input#*.}" ] && echo kept || echo deleted)"
  velk -s -d -f -o out.wav out.velk
  cmp -s out.wav a.wav && echo "  decodes to a.wav"
  rm -f in.* out.*
done
