velk -s -d --cue=2 song.velk
velk -s -d --cue=2.1-3.1 song.velk
