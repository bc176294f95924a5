# Damaged AIFF input, an empty file and a folder: one clear message each, status 1, the input
# kept and no output left.
source "$CASE_DIR/bytes.inc"
{ printf 'FORMxxxxAIFF'; comm 0 1 16; printf 'SSND'; be32 10; be32 0; be32 0; printf 'ab'; } > zero_channels.aiff
{ printf 'FORMxxxxAIFF'; comm 1 5 16; printf 'SSND'; be32 10; be32 0; be32 0; printf 'ab'; } > inconsistent.aiff
{ printf 'FORMxxxxAIFF'; printf 'SSND'; be32 10; be32 0; be32 0; printf 'ab'; comm 1 1 16; } > ssnd_first.aiff
{ printf 'FORMxxxxAIFF'; comm 2 100 16; } > no_sound.aiff
{ printf 'FORMxxxxAIFF'; comm 2 100 32; } > bits32.aiff
{ printf 'FORMxxxxAIFF'; printf 'CO'; } > truncated.aiff
: > empty.wav
mkdir folder.wav
status=0
for input in *.aiff empty.wav folder.wav; do
  velk -s --delete-input-file "$input" || status=1
done
ls
exit $status
