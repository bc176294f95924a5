velk -T NOEQUALS a.wav
