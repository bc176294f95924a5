# A setting the encoder refuses at its start is told the same way whichever encoder the output
# needs (a file or standard output, native or Ogg): the option's range before the state line
# for a limit only the encoder knows, the advice after it for settings outside the subset.
make_test_wav --samples 2000 x.wav
row() {
  echo "== velk -s $*"
  velk -s "$@" x.wav 2>&1 >/dev/null
  echo "status $?; files: $(ls | paste -sd ' ')"
}
for transport in "" --ogg; do
  for output in "" -c; do
    row $transport $output -l 33
    row $transport $output -r 16
  done
done
