velk -s missing.wav
