# Reads of the input that fail (strace makes every read of that one file from the Nth on fail
# with EIO): decoding and testing, native and Ogg, from the first read and from the middle of
# the audio (with one thread and with several), fail with the system's reason, and decoding
# leaves no partial output.
source "$CASE_DIR/faults.inc"
inputs
velk -s --ogg -o a.oga a.wav
make_test_wav --seconds 4 long.wav && velk -s -o long.velk long.wav && rm long.wav  # several reads
failing_read() {  # failing_read N COMMAND...: the reads of the input from the Nth on fail
  local n=$1
  shift
  # The leak checker of a sanitizer build cannot work under strace.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o /dev/null -P "${*: -1}" -e trace=read -e inject=read:error=EIO:when="$n+" "$@" 2>&1 |
    grep -v '^strace: Requested path'
  echo "status ${PIPESTATUS[0]}"
}
failing_read 1 velk -s -d -o out.wav a.velk
failing_read 1 velk -s -t a.velk
failing_read 1 velk -s -d -o out.wav a.oga
failing_read 6 velk -s -j1 -d -o out.wav long.velk
failing_read 6 velk -s -j4 -t long.velk
rm a.oga long.velk
intact
left
