make_test_wav --rate 8000 --samples 12000 original.wav
make_test_velk original.wav song.velk
velk -s -d --skip=-5 song.velk
velk -s -d --until=x song.velk
velk -s -d --skip=0:01 --until=-0 song.velk && echo "data bytes $(od -An -tu4 -j 40 -N 4 song.wav)"
