# Decoding onto its own input, in every form that reaches the same file: refused before
# anything is opened for writing, so the input is byte for byte as it was. And an existing
# output is never touched before the input has been read as a stream.
make_test_wav --samples 5000 x.wav
velk -s -o x.velk x.wav
sum=$(sha256sum < x.velk)
wav_sum=$(sha256sum x.wav)
ln -s x.velk link.velk
ln x.velk hard.velk
ln -s x.wav link.wav
forms=("-d -f -o x.velk x.velk" "-d -f -o ./x.velk x.velk" "-a -f -o x.velk x.velk"
       "-d -f --force-raw-format --endian=little --sign=signed -o x.velk x.velk"
       "-d -f --force-aiff-format -o x.velk x.velk" "-d -f -o link.velk x.velk" "-d -f -o x.velk link.velk"
       "-d -f -o hard.velk x.velk" "-f -o x.wav x.wav" "-f -o link.wav x.wav")
for form in "${forms[@]}"; do
  # shellcheck disable=SC2086
  velk -s $form; status=$?
  echo "velk $form: status $status, input $([ "$(sha256sum < x.velk)" = "$sum" ] && echo intact || echo CHANGED)"
done
# An input that is not a stream, or not audio, leaves an existing output alone.
echo "an old file" > old.wav
echo "an old file" > old.velk
head -c 30 x.wav > cut.wav
velk -s -d -f -o old.wav x.wav; echo "decode of a WAVE: status $?, old.wav: $(cat old.wav)"
velk -s -d -f -o old.wav cut.wav; echo "decode of a cut WAVE: status $?, old.wav: $(cat old.wav)"
velk -s -f -o old.velk cut.wav; echo "encode of a cut WAVE: status $?, old.velk: $(cat old.velk)"
ls && sha256sum --quiet -c <<<"$wav_sum" && echo "x.wav intact"
