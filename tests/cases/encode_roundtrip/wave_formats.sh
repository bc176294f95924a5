# WAVE input encodes, passes velk -t and decodes back to the same bytes.
for format in "16 2" "8 1" "24 6" "16 1" "8 8"; do
  set -- $format
  make_test_wav --bits $1 --channels $2 --samples 7000 --seed $2 in.wav
  velk -s -f in.wav && velk -s -t in.velk && velk -s -f -d -o out.wav in.velk &&
    cmp in.wav out.wav && echo "$1 bits, $2 channels: same"
done
