velk -s -d --force-raw-format song.velk
velk -s -d --force-raw-format --endian= --sign=u song.velk
velk -s -t --force-raw-format song.velk
