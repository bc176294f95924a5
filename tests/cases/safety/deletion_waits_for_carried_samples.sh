# --sector-align --delete-input-file: the last samples of a file that do not fill a sector go
# into the next file's output, so the input stays until that output is complete, and stays for
# good when that file fails. Inputs whose samples are all in complete outputs go as before.
mkdir ref
make_test_wav --samples 5000 ref/a.wav              # 296 samples over whole sectors
make_test_wav --samples 300 --seed 2 ref/s.wav      # with those, one sector and 8 over
make_test_wav --samples 100 --seed 3 ref/t.wav      # with those, still under a sector
make_test_wav --samples 700 --seed 4 ref/c.wav
make_test_wav --samples 700 --seed 5 --channels 1 ref/mono.wav  # fails: not stereo
(cd ref && sha256sum ./*.wav) > .sums

# run FILES...: the status, then which inputs are left, each checked against its original.
run() {
  rm -f ./*.velk ./*.wav
  local name
  for name in "$@"; do [ -e "ref/$name" ] && cp "ref/$name" .; done
  velk -s --sector-align --delete-input-file "$@"
  local status=$? left=()
  for name in "$@"; do [ -e "$name" ] && left+=("$name"); done
  echo "velk $*: status $status; left: ${left[*]:-none}"
  sha256sum --quiet -c .sums 2>&1 | grep -v -e 'No such file' -e 'FAILED open' -e 'WARNING:' || true  # the changed ones
}
run a.wav mono.wav c.wav
run a.wav s.wav missing.wav
run a.wav s.wav c.wav
run a.wav t.wav c.wav
run a.wav t.wav mono.wav
run a.wav t.wav
