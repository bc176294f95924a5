# Files run at once hold memory for the files running, not for the run: 64 files at -j4 peak
# within 4 MiB of 4 of them, encoded, decoded and tested. The sanitizer build adds shadow
# memory: twice the room there, and no quarantine, which would keep what is freed resident.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
scale=1
grep -q '^VELK_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" 2> /dev/null && scale=2
make_test_wav --seconds 1 in.wav && velk -s in.wav
for i in $(seq 64); do cp in.wav "in$i.wav" && cp in.velk "in$i.velk"; done
# peak ARGS...: the peak resident size in KiB of velk ARGS.
peak() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' velk "$@"
}
for row in "encode wav" "-d velk" "-t velk"; do
  read -r mode extension <<< "$row"
  [ "$mode" = encode ] && mode=""
  # shellcheck disable=SC2086
  few=$(peak -s -j4 $mode --output-prefix=few. in{1..4}.$extension) &&
    many=$(peak -s -j4 $mode --output-prefix=many. in{1..64}.$extension) || continue
  if [ $((many - few)) -le $((scale * 4 * 1024)) ]; then
    echo "${mode:-encode}: 64 files within 4 MiB of 4"
  else
    echo "${mode:-encode}: 64 files peak at $many KiB, 4 at $few KiB"
  fi
done
