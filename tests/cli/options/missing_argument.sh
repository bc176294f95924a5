velk a.wav -b
