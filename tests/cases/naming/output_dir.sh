# --output-dir puts each output in the folder under its input's base name, for encoding and
# decoding alike; a VELK file encoded again into another folder keeps its name (no "_new").
# A folder that is not there, or is a file, and the options it cannot be given with are usage
# errors before anything is read.
mkdir in out
make_test_wav --samples 3000 --seed 1 in/a.wav
make_test_wav --samples 2000 --seed 2 in/b.wav
velk -s --output-dir=out in/a.wav in/b.wav && ls out
velk -s -d --output-dir=out/ out/a.velk && cmp out/a.wav in/a.wav && echo "out/a.wav is in/a.wav"
mkdir again
velk -s -8 --output-dir=again out/a.velk && ls again
velk -s -8 -o again/b.velk out/b.velk && ls again
row() {
  echo "-- $*"
  velk -s "$@"; echo "status $?"
}
row --output-dir=missing in/a.wav
row --output-dir=in/a.wav in/a.wav
row --output-dir= in/a.wav
row --output-dir=out -o x.velk in/a.wav
row --output-dir=out --output-prefix=p in/a.wav
ls
