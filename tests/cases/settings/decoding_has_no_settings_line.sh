velk -d song.velk
