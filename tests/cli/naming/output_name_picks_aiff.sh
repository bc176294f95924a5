# An output name ending in .aif or .aiff (any case) means AIFF output.
velk -s -d -o x.AIF song.velk
velk -s -d -o x.Aiff song.velk
velk -s -d -o x.wav song.velk
