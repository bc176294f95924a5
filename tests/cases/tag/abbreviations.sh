# An abbreviated long option is the option it abbreviates: messages name it in full, with its
# letter where it has one, and an abbreviation of several names is refused by getopt.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 1000 a.wav && velk -s a.wav
sums a.velk
refused() {
  echo "-- $*"
  velk-tag "$@"; echo "status $?"
}
refused --export-t=- a.velk
refused --import=- a.velk
refused --expo=- a.velk
refused --cue-i= a.velk
refused --add-pic - a.velk
refused --export-pic=x.png --picture-ind=0 a.velk
refused --picture-t=3 a.velk
refused --remove-a=x a.velk
refused --pa=1k a.velk
refused --picture a.velk
intact
velk-tag --set=A=1 --ta a.velk && velk-tag --ta a.velk
