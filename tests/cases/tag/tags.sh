# The tag operations, each from the same file: its tags after the edit, how the file was
# written (in place when the padding has room, a new file otherwise, not at all when nothing
# changed), and that the frames and STREAMINFO are as before and velk -t passes.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 30000 a.wav
velk -s -P 200 -T ARTIST=Someone -T TITLE=First -T title=Second -T ALBUM=Album -o base.velk a.wav
blocks drop base.velk 4 > untagged.velk  # no VORBIS_COMMENT block at all
printf 'GENRE=Jazz\r\n\nCOMMENT=from a file\nartist=Third\n' > tags.txt
echo "-- before"
velk-tag base.velk
row() {  # the file to start from, then the options
  local from=$1; shift
  echo "-- $(echo "$*" | cut -c 1-60)"
  cp "$from" t.velk && keep t.velk && sleep 0.01 && stamp t.velk
  velk-tag "$@" t.velk || echo "status $?"
  velk-tag t.velk
  echo "$(written t.velk); $(unchanged t.velk)"
}
row base.velk -s ARTIST=Other
row base.velk -s title=Only
row base.velk -s NEW=value
row base.velk -a ARTIST=Another
row base.velk -r TITLE
row base.velk -r MISSING
row base.velk -s ARTIST=Someone
row base.velk -R
row base.velk -R -a ONLY=one
row base.velk -a ONLY=one -R
row base.velk -s 'COMMENT=a=b=c' -s 'EMPTY=' -a '=no name'
row base.velk -a 'WORDS=café, naïve, 日本語'
row base.velk -i tags.txt
row base.velk -a "LONG=$(printf '%0300d' 0)"
row untagged.velk -a ARTIST=New
row untagged.velk -r ARTIST
echo "-- a new VORBIS_COMMENT block goes before the padding, which takes it in place"
cp untagged.velk t.velk && velk-tag -a ARTIST=New t.velk && show t.velk
echo "-- -e, then -i of what it wrote into a file without tags"
velk-tag -e exported.txt base.velk && cat exported.txt
cp untagged.velk t.velk && velk-tag -i exported.txt t.velk && velk-tag t.velk | cmp - exported.txt && echo "same tags"
