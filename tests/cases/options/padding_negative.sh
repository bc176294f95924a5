velk -P -1 a.wav
