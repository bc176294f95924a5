mkdir -p out/dir
touch out/dir/song.velk
velk -s --output-prefix=out/ dir/song.wav
