# Files run at once: while the first input (a pipe) waits for its writer, the files after it are
# encoded, and their messages wait for the first file's, which come out first. One at a time
# (a file named twice, so its second output would meet the first) the later ones wait for it.
mkfifo slow.wav
make_test_wav --seconds 0.5 b.wav && make_test_wav --seconds 0.7 --seed 2 c.wav
make_test_wav --seconds 0.3 --seed 3 slow.source.wav
# run WAITS ARGS...: velk ARGS in the background, looking for c.velk up to WAITS times a
# twentieth of a second before the pipe is fed.
run() {
  local waits=$1
  shift
  rm -f ./*.velk
  velk "$@" 2> messages &
  for _ in $(seq "$waits"); do [ -e c.velk ] && break; sleep 0.05; done
  if [ -e c.velk ]; then echo "$*: later files done before the first"; else echo "$*: later files wait"; fi
  cat slow.source.wav > slow.wav
  wait $!
  echo "status $?"
  grep -v '^velk\|^ *$\|warranty\|change and share' messages
}
run 600 -j4 slow.wav b.wav c.wav
run 6 -j4 slow.wav b.wav c.wav b.wav
