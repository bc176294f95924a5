# Test mode writes nothing, so an existing file of the output's name does not matter.
touch song.wav
velk -s -t song.velk
