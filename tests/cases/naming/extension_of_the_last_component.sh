# Only the last path component has an extension.
mkdir dir.v1
touch dir.v1/song.velk song.velk
velk -s dir.v1/song.wav ./song
