# The listings of a file that holds every kind of block: its tags as NAME=VALUE lines, every
# block with its fields, and the JSON, which a JSON parser reads back and a reader of our own
# checks field by field against the file's bytes. Texts that JSON must escape (quotes,
# backslashes, line breaks, tabs) and bytes that are not UTF-8 come through as they should: in
# the plain listings a backslash, the control characters and bytes that are not UTF-8 escaped.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 132300 album.wav  # 3 s, whole CD sectors
cat > album.cue <<'CUE'
CATALOG 0724384260928
FILE "album.wav" WAVE
  TRACK 01 AUDIO
    ISRC US-S1Z-99-00001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    FLAGS PRE
    INDEX 00 00:01:00
    INDEX 01 00:01:30
CUE
velk -s -b 4608 -S 1s -P 64 --cuesheet=album.cue -T 'ARTIST=The "Quoted" \ Band' -T $'NOTE=two\nlines\tand a tab' \
  -T 'TITLE=日本語' album.wav
python3 "$CASE_DIR/fixtures.py" every album.velk every.velk
echo "-- tags"
velk-tag every.velk
echo "-- blocks"
velk-tag -l every.velk
echo "-- JSON"
velk-tag --json every.velk album.velk | python3 "$CASE_DIR/json_check.py" every.velk album.velk
velk-tag --json every.velk | python3 -c 'import json, sys; d = json.load(sys.stdin); print([t["value"] for t in d["tags"]])'
echo "-- not UTF-8: the text listing shows the bytes in hex, the JSON U+FFFD"
python3 "$CASE_DIR/fixtures.py" bad-comment album.velk bad.velk
velk-tag bad.velk | tail -n 1
velk-tag --json bad.velk | python3 -c 'import json, sys; print(json.load(sys.stdin)["tags"][-1])'
echo "-- several files: every line, or every listing, names its file"
velk-tag -t -l every.velk album.velk | grep -e '^[a-z]*\.velk:' | cut -c 1-40
