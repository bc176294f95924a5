# -V with the presets: every encoding verifies and decodes to the input.
make_test_wav --channels 2 --samples 12000 in.wav
for preset in -0 -3 -5 -8; do
  velk -s -f -V $preset in.wav && velk -s -f -d -o out.wav in.velk && cmp in.wav out.wav && echo "$preset: same"
done
