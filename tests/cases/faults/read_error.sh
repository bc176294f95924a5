# A read of the input that fails (strace makes the Nth read of that one file fail with EIO):
# decoding and testing, native and Ogg, at the first read and in the middle of the audio, fail
# with the system's reason, and decoding leaves no partial output.
source "$CASE_DIR/faults.inc"
inputs
velk -s --ogg -o a.oga a.wav
make_test_wav --seconds 4 long.wav && velk -s -o long.velk long.wav && rm long.wav  # several reads
failing_read() {  # failing_read N COMMAND...: the Nth read of the input fails
  local n=$1
  shift
  # The leak checker of a sanitizer build cannot work under strace.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o /dev/null -P "${*: -1}" -e trace=read -e inject=read:error=EIO:when="$n" "$@" 2>&1 |
    grep -v '^strace: Requested path'
  echo "status ${PIPESTATUS[0]}"
}
failing_read 1 velk -s -d -o out.wav a.velk
failing_read 2 velk -s -t a.velk
failing_read 1 velk -s -d -o out.wav a.oga
failing_read 3 velk -s -d -o out.wav long.velk
failing_read 3 velk -s -t long.velk
rm a.oga long.velk
intact
left
