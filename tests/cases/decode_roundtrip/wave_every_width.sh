# WAVE of every width with 1 to 8 channels, encoded and decoded again, gives back the very
# file: header, samples and, after odd 8- and 24-bit data, the pad byte.
for bits in 8 16 24; do
  for channels in 1 2 3 4 5 6 7 8; do
    make_test_wav --bits $bits --channels $channels --samples 1501 --rate 22050 --seed $channels in.wav
    make_test_velk --blocksize 576 in.wav in.velk
    velk -s -f -d in.velk -o out.wav
    cmp in.wav out.wav || echo "WAVE differs: $bits bits, $channels channels"
  done
done
