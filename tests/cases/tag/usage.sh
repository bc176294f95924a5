# The help and the version, and the command lines velk-tag refuses before it opens any file:
# each a usage error (status 1) naming what is wrong, every file left as it was.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 1000 a.wav && velk -s a.wav && cp a.velk b.velk
sums a.velk b.velk
velk-tag --help | head -n 3
velk-tag --help | grep -c -e '^  -' -e '^      --'
velk-tag --version
printf 'GOOD=line\nno equals here\n' > bad-line.txt
printf 'A=\xff\n' > bad-value.txt
refused() {
  echo "-- $*"
  velk-tag "$@"; echo "status $?"
}
refused
refused -l
refused -l -
refused -s NOEQUALS a.velk
refused -s 'BAD~NAME=x' a.velk
refused -a "$(printf 'TAB\tNAME=x')" a.velk
refused -a "$(printf 'A=\xff\xfe')" a.velk
refused -a "$(printf 'A=\xf0\x9f\x8e')" a.velk
refused -r 'ARTIST=x' a.velk
refused -r 'caf€' a.velk
refused -i bad-line.txt a.velk
refused -i bad-value.txt a.velk
refused -i missing.txt a.velk
refused -i . a.velk
refused -i - a.velk
refused -e out.txt a.velk b.velk
refused --cue-out=a.velk a.velk
refused -e - a.velk
refused --pad -1 a.velk
refused --pad 1k a.velk
refused --pad '' a.velk
refused --seek 5q a.velk
refused --seek abc a.velk
refused --seek '' a.velk
refused --seek ';;' a.velk
refused --seek '10s;1.2.3s' a.velk
refused a.velk ./a.velk
refused --unknown a.velk
refused --set a.velk
intact
ls
