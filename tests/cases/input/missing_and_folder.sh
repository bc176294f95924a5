# Inputs that cannot be read, and the loop going on past them.
mkdir folder.wav
velk -s missing.wav folder.wav
