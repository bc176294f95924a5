touch song.velk song.wav song.ana song.aiff song.raw
velk -s -d song.velk
velk -s -a song.velk
velk -s -d --force-aiff-format song.velk
velk -s -d --force-raw-format --endian=big --sign=signed song.velk
