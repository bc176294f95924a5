# Every numeric option value is a whole number in its range, or the usage error naming the
# option (status 1, nothing written). Limits only the encoder knows are named, with their
# range, before its state line. Each row: the form, its messages, its status and the files
# left in the folder.
make_test_wav --samples 2000 x.wav
row() {
  echo "== velk -s $*"
  velk -s "$@" 2>&1
  echo "status $?; files: $(ls | paste -sd ' ')"
  rm -f x.velk
}
row -r abc x.wav
row -fr x.wav              # "force raw" guessed: -r takes the file name
row -r 5,2 x.wav           # min above max
row -r 17 x.wav
row -r 2,5 x.wav           # accepted
row -P abc x.wav
row -P -5 x.wav            # its own words for a negative padding
row -S abc x.wav
row -S 1.5 x.wav           # seconds need their "s"
row -S 'X;100;2x;0.5s' x.wav
row -b 12x x.wav
row -b 10 x.wav            # a whole number, out of the range validation names
row -l -1 x.wav
row -q 1e1 x.wav
row --channels=two x.wav
row --sample-rate=44.1k x.wav
row --input-size=1e3 x.wav
row --serial-number=0x10 x.wav
row --compression-level=x x.wav
row -x 7 x.wav
row -l 99 x.wav            # the encoder's limits, at its start
row -q 99 x.wav
row -b 16 -l 20 x.wav
