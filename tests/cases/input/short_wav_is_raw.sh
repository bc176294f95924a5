# Fewer than 12 bytes: raw, with a warning since the name promised WAVE, and then refused
# because raw input needs its format options.
printf 'abc' > x.wav
velk -s x.wav
