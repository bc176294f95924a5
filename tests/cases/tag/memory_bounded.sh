# velk-tag's peak memory on hostile metadata stays within a small multiple of the metadata's
# size: a block of 2 million empty comments (8 MB in the file) through each kind of operation,
# against the same operation on the file without them. The listings hold nothing beyond the
# blocks; an edit may hold the comments' list twice while it grows. Metadata beyond what
# velk-tag reads (64 MiB or 65536 blocks in all) is refused before any of it is held.
# The sanitizer build's allocator copies on every realloc and adds shadow memory: twice the
# room there, and no quarantine, which would keep what is freed resident.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
scale=1
grep -q '^VELK_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" 2> /dev/null && scale=2
make_test_wav --seconds 1 a.wav && velk -s -o plain.velk a.wav && rm a.wav
python3 "$CASE_DIR/fixtures.py" empty-comments plain.velk comments.velk 2000000 1
size=$((($(stat -c %s comments.velk) - $(stat -c %s plain.velk)) / 1024))  # KiB
# peak FILE OPERATION...: the peak resident KiB of velk-tag OPERATION on a copy of FILE.
peak() {
  local file=$1
  shift
  cp "$file" work.velk
  run_measured .report velk-tag "$@" work.velk > /dev/null 2> .errors
  cut -d ' ' -f 4 .report
}
while read -r times operation; do
  # shellcheck disable=SC2086
  more=$(($(peak comments.velk $operation) - $(peak plain.velk $operation)))
  if [ "$more" -le $((scale * times * size)) ]; then
    echo "$operation: within $times times the metadata"
  else
    echo "$operation: $more KiB more for $size KiB of metadata"
  fi
done <<'ROWS'
10 -t
10 -l
10 --json
10 -e tags.txt
16 -s TITLE=x
16 -R
16 --rewrite -a TITLE=y
16 --gain
16 --seek=10x --pad=100 --compact
ROWS
echo "-- refused: five full PADDING blocks (a sparse file of 80 MB), 65537 blocks; 65536 blocks read"
python3 "$CASE_DIR/fixtures.py" paddings plain.velk large.velk 5 16777215
blocks=$(velk-tag -l plain.velk | grep -c '^block')
python3 "$CASE_DIR/fixtures.py" paddings plain.velk many.velk $((65536 - blocks + 1)) 0
python3 "$CASE_DIR/fixtures.py" paddings plain.velk most.velk $((65536 - blocks)) 0
for file in large many; do
  plain=$(peak plain.velk -t) && refused=$(peak $file.velk -t)
  more=$((refused - plain))
  cat .errors
  [ "$more" -le $((scale * 1024)) ] && echo "$file: refused within 1 MiB of a plain file's peak" || echo "$file: $more KiB more"
done
velk-tag -l most.velk | tail -n 1
