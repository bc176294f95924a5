# Decoding, testing and analysing tell Ogg from native by the first bytes, never by the name:
# an Ogg stream named .velk, a native stream named .ogg, and either on standard input without
# --ogg all decode to the input. A stray --ogg on native input changes nothing either.
make_test_wav --samples 20000 --channels 2 a.wav
velk -s --ogg -o ogg.velk a.wav
velk -s -o native.ogg a.wav
row() {  # what to run, then how the decoded audio compares
  echo "-- $*"
  rm -f out.wav out.ana
  "$@" 2> err.txt || echo "status $?"
  cat err.txt
}
for f in ogg.velk native.ogg; do
  row velk -s -t "$f"
  row velk -s -d -o out.wav "$f"; cmp out.wav a.wav && echo "out.wav is a.wav"
  row velk -s -a -o out.ana "$f"; [ -s out.ana ] && echo "analysis written"
  row velk -s -t - < "$f"
  velk -s -d -c - < "$f" | cmp - a.wav && echo "standard input decoded to a.wav"
done
row velk -s -t --ogg native.ogg
# Neither form: the decoder the name asks for reports, as before.
printf 'neither ogg nor velk' > junk.ogg
row velk -s -t junk.ogg
