velk --compression-level-9 a.wav
