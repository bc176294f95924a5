# Encoding song.velk (raw data) would overwrite itself: the output is song_new.velk.
touch song.velk song_new.velk
velk -s song.velk
