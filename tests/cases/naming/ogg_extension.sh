touch a.ogg
velk -s --ogg a.wav
