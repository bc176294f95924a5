# Files --replay-gain cannot measure fail with the reason, and the others of the run go on and
# get their title tags; the album tags are then written into none of them, and a warning says
# why. The album is that of the files that reached the encoder: a first file that fails
# (here, cut inside a sample after its samples were measured) leaves the next one free to
# start the album at its own rate; a later file with a rate other than the album's is refused.
source "$CASE_DIR/replaygain.inc"
album_inputs
make_test_wav --samples 5000 --channels 3 three.wav
make_test_wav --samples 5000 --rate 96000 fast.wav
make_test_wav --samples 5000 --rate 48000 other_rate.wav
make_test_wav --samples 5000 --rate 48000 cut.wav
truncate -s -1 cut.wav
run() {  # files...
  rm -f ./*.velk
  echo "== $*"
  velk -s --replay-gain "$@"; echo "status $?"
  for f in ./*.velk; do echo "$f: $(blocks blocks $f | grep -c REPLAYGAIN_TRACK) title, $(blocks blocks $f | grep -c REPLAYGAIN_ALBUM) album tags"; done
}
run a.wav three.wav c.wav
run a.wav fast.wav c.wav
run a.wav other_rate.wav c.wav
run cut.wav a.wav c.wav
run a.wav missing.wav c.wav
# Nothing to tag on standard output: refused before anything is read.
velk -s --replay-gain -c a.wav; echo "to standard output: status $?"
velk -s --replay-gain - < a.wav; echo "from standard input: status $?"
