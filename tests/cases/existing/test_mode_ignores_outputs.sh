# Test mode writes nothing, so an existing file of the output's name does not matter.
make_test_wav --samples 100 song.wav
make_test_velk song.wav song.velk
: > song.wav
velk -s -t song.velk && [ ! -s song.wav ] && echo "tested, song.wav untouched"
