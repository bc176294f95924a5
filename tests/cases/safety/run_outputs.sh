# One run never writes over its own files: with -f an output replaces a file that was there
# before the run, but never another input of the run (read or still to be read, by name or
# through a link) and never an output the run has already written. The file whose output would
# clash is refused and its input kept; the other files go on.
mkdir ref
make_test_wav --samples 5000 ref/x.wav
velk -s -o ref/x.velk ref/x.wav
velk -s --ogg -o ref/x.ogg ref/x.wav
ln -s . here

# run ARGS...: the exit status, then which of the named files exist afterwards.
run() {
  velk -s "$@"
  local status=$? names=() name
  for name in "$@"; do
    case $name in -*) ;; *) [ -e "$name" ] && names+=("$name") || names+=("$name:GONE") ;; esac
  done
  echo "velk $*: status $status; ${names[*]}"
}
# fresh: the inputs as they were, and no output of an earlier row.
fresh() {
  rm -f ./*.velk ./*.ogg ./*.wav x.aiff
  cp ref/x.wav x.wav
  make_test_wav --samples 6000 --container aiff x.aiff
}

# Two inputs, one output name: the second is refused, with or without -f.
fresh; run -f --delete-input-file x.wav x.aiff
velk -s -d -o check.wav x.velk && cmp -s check.wav ref/x.wav && echo "x.velk holds x.wav"
fresh; run x.wav x.aiff
fresh; run -f x.wav here/x.aiff
# Decoding two streams to one name.
fresh; cp ref/x.velk ref/x.ogg .
run -d -f --delete-input-file x.velk x.ogg
# An output that is another input: refused before that input is read.
fresh; cp ref/x.velk .
run -f x.wav x.velk
cmp -s x.velk ref/x.velk && echo "x.velk intact"
fresh; ln x.aiff x.velk
run -f --delete-input-file x.wav x.aiff
# An input that does not exist yet, which the output would create.
fresh; cp ref/x.velk .; rm x.wav
run -d -f x.velk x.wav
fresh; rm x.aiff
run -f x.wav x.velk
# A file that was there before the run is replaced with -f, as before.
fresh; echo "an old file" > x.velk
run -f x.aiff
velk -s -t x.velk && echo "x.velk replaced by the stream"
