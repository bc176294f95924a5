velk -T 'BAD~NAME=x' a.wav
