velk -9 a.wav
