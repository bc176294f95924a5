velk -s -d --skip=-5 song.velk
velk -s -d --until=x song.velk
velk -s -d --skip=0:01 --until=-0 song.velk
