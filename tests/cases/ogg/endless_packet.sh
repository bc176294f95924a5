# A packet that pages continue without end (40 MB of them between the headers and the frames)
# is damage: once it is longer than any valid packet can be (a metadata block with its header,
# 2^24 + 3 bytes) it is dropped and told as a lost sync, and the pages that continue it are
# skipped. The decoder's peak stays within 20 MiB of a plain file's, and every frame decodes.
# The sanitizer build's allocator copies on every realloc and adds shadow memory: twice the
# room there, and no quarantine, which would keep what is freed resident.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
scale=1
grep -q '^VELK_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" 2> /dev/null && scale=2
make_test_wav --seconds 2 a.wav && velk -s --ogg -o a.ogg a.wav
python3 "$CASE_DIR/ogg_pages.py" endless a.ogg 40 endless.ogg
# peak ARGS...: velk's peak resident KiB; its exit status and messages are kept.
peak() {
  run_measured .report velk -s "$@" > /dev/null 2> .errors
  cut -d ' ' -f 4 .report
}
for mode in -t "-d -F -f -o endless.wav"; do
  # shellcheck disable=SC2086
  plain=$(peak $mode a.ogg) && endless=$(peak $mode endless.ogg)
  [ $((endless - plain)) -le $((scale * 20 * 1024)) ] && echo "$mode: within 20 MiB of a plain file's peak" ||
    echo "$mode: $((endless - plain)) KiB more"
done
cmp endless.wav a.wav && echo "every sample decoded"
velk -s -t endless.ogg || echo "velk -t: exit $?"
