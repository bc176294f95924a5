velk --no-s a.wav
