# With -c the output is standard output, even when a file named "-" exists.
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
touch ./-
velk -s -c a.wav
velk -s -d -c song.velk
