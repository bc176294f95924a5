# The files of -e and --cue-out are written only once every operation of the file and the
# file's own write have succeeded: a run that fails anywhere leaves them as they were, and one
# that succeeds writes them with the tags as they stood at the option's place.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 132300 a.wav
printf 'FILE "a.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > a.cue
velk -s -T ARTIST=Someone --cuesheet=a.cue -o a.velk a.wav
velk -s -T ARTIST=Someone -o plain.velk a.wav && rm a.wav  # no cue sheet: --cue-out fails
big="-a COMMENT=$(printf '%05000d' 0)"  # more than the padding can take: a whole-file rewrite
trap '' XFSZ
while IFS='|' read -r what file command; do
  echo old > tags.txt && echo old > sheet.cue
  cp "$file" work.velk
  # shellcheck disable=SC2086
  (eval "$command") 2> /dev/null
  echo "$what: status $?, tags.txt $(head -c 20 tags.txt | tr '\n' ' '), sheet.cue $(head -c 9 sheet.cue | tr '\n' ' ')"
done <<'ROWS'
a later operation fails|plain.velk|velk-tag -e tags.txt --cue-out=sheet.cue work.velk
an earlier one fails|a.velk|velk-tag -i missing.txt -e tags.txt --cue-out=sheet.cue work.velk
the file's write fails|a.velk|ulimit -f 16; velk-tag -e tags.txt -s ARTIST=Other --cue-out=sheet.cue $big work.velk
all succeed|a.velk|velk-tag -e tags.txt -s ARTIST=Other --cue-out=sheet.cue work.velk
nothing to write back|a.velk|velk-tag -e tags.txt --cue-out=sheet.cue work.velk
ROWS
