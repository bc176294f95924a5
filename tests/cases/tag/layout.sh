# --seek, --pad, --compact, --rewrite and --keep-time, each from the same file: the blocks
# after it (read by a reader of our own, seek points by the frame they name), how the file was
# written, and that the frames and STREAMINFO are as before and velk -t passes. Seek points
# added afterwards are those the encoder would have made.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 441000 a.wav  # 10 s
velk -s -b 4608 -S 4s -o base.velk a.wav
velk -s -b 4608 -S 4s -S 7x -S 300000 -S X -o encoded.velk a.wav
python3 "$CASE_DIR/fixtures.py" every base.velk every.velk
velk -s -b 4608 --no-padding -o bare.velk a.wav
row() {  # the file to start from, then the options
  local from=$1; shift
  echo "-- $*"
  cp "$from" t.velk && keep t.velk && sleep 0.01 && stamp t.velk
  velk-tag "$@" t.velk || echo "status $?"
  show t.velk | grep -v '^STREAMINFO\|Hz,'
  echo "$(written t.velk); $(unchanged t.velk)"
}
echo "-- before"
show base.velk
row base.velk --seek '7x;300000;X'
echo "-- the encoder's own, for the same points"
show encoded.velk | sed -n '/^SEEKTABLE/,/^VORBIS/p'
row base.velk --seek 0 --seek 441000 --seek 9999999
row base.velk --seek 2.5s
row base.velk --pad 1000
row bare.velk --pad 10
row bare.velk --pad 0
row every.velk --compact
row base.velk --rewrite -a ARTIST=Someone
row base.velk --rewrite
row base.velk --compact --seek X --pad 4 -a A=b
echo "-- --keep-time, in place and by a new file"
for options in "-a A=b" "-a A=b --keep-time" "--rewrite -a A=b --keep-time" "--pad 1 --keep-time"; do
  cp base.velk t.velk && touch -d '2001-02-03 04:05:06' t.velk
  velk-tag $options t.velk || echo "status $?"
  [ "$(date -r t.velk '+%F %T')" = "2001-02-03 04:05:06" ] && echo "$options: time kept" || echo "$options: time not kept"
done
echo "-- a block over 16 MiB is refused, the file left as it was"
cp base.velk t.velk && sums t.velk
velk-tag --pad 16777215 t.velk; echo "status $?"
velk-tag --pad 16777216 t.velk; echo "status $?"
intact
