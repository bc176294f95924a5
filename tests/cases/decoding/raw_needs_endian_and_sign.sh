make_test_wav --samples 100 song.wav
make_test_velk song.wav song.velk
velk -s -d --force-raw-format song.velk
velk -s -d --force-raw-format --endian= --sign=u song.velk && ls song.raw
velk -s -t --force-raw-format song.velk
