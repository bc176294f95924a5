# Inputs that cannot be one album (a title of 3 channels, a rate the analysis has no filters
# for, another rate or channel count than the first file's) are found before anything is
# encoded: each is named and the run fails with nothing written. A file that fails only once
# it is read (cut inside a sample, missing) fails with the reason, and the others of the run
# go on and get their title tags; the album tags are then written into none of them, and a
# warning says why.
source "$CASE_DIR/replaygain.inc"
album_inputs
make_test_wav --samples 5000 --channels 3 three.wav
make_test_wav --samples 5000 --rate 96000 fast.wav
make_test_wav --samples 5000 --rate 48000 other_rate.wav
make_test_wav --samples 5000 --channels 1 mono.wav
make_test_wav --samples 5000 cut.wav
truncate -s -1 cut.wav
shopt -s nullglob
run() {  # files...
  rm -f ./*.velk
  echo "== $*"
  velk -s --replay-gain "$@"; echo "status $?"
  [ -z "$(echo ./*.velk)" ] && echo "nothing written"
  for f in ./*.velk; do echo "$f: $(blocks blocks $f | grep -c REPLAYGAIN_TRACK) title, $(blocks blocks $f | grep -c REPLAYGAIN_ALBUM) album tags"; done
}
run a.wav three.wav c.wav
run a.wav fast.wav c.wav
run a.wav other_rate.wav c.wav
run a.wav mono.wav c.wav
run a.wav cut.wav c.wav
run a.wav missing.wav c.wav
# Nothing to tag on standard output: refused before anything is read.
velk -s --replay-gain -c a.wav; echo "to standard output: status $?"
velk -s --replay-gain - < a.wav; echo "from standard input: status $?"
