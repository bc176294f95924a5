# Standard output carries only what was asked for: the stream or the decoded audio, help and
# version texts, analysis with -c. Every diagnostic, the usage hint included, goes to standard
# error. Each row: the form, the status, whether the output file holds any message text, and
# the messages.
make_test_wav --samples 3000 x.wav
printf 'not audio at all' > junk.wav
velk -s -o x.velk x.wav
row() {
  local input=$1; shift
  echo "== $* < $input"
  velk "$@" < "$input" > out.bin 2> err.txt
  echo "status $?; out.bin: $(stat -c %s out.bin) bytes, $(grep -ac -e ERROR -e WARNING -e 'usage summary' out.bin) message lines"
  cat err.txt
}
row junk.wav -s -
row junk.wav -s - --bogus
row junk.wav -s -d -
row x.wav -s -9 -
row x.wav -s -d --skip=xyz -
row x.wav -s -r abc -
row x.velk -s -d --cue=x -
# A stream written with warnings: the warnings beside it, the stream clean.
row x.wav -s -
velk -s -t - < out.bin 2> /dev/null && echo "out.bin: a stream that tests ok"
# Asked-for texts stay on standard output.
for form in "--version" "--help" "-s -a -c x.velk"; do
  velk $form > out.txt 2> err.txt
  echo "velk $form: status $?, $(wc -l < out.txt) lines on standard output, $(wc -c < err.txt) bytes on standard error"
done
