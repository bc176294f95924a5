# An output name ending in .aif or .aiff (any case) means AIFF output.
make_test_wav --samples 100 song.wav
make_test_velk song.wav song.velk
velk -s -d -o x.AIF song.velk
velk -s -d -o x.Aiff song.velk
velk -s -d -o x.wav song.velk
for f in x.AIF x.Aiff x.wav; do echo "$f $(head -c 4 $f)"; done
