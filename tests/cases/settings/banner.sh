velk missing.wav
