printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
touch a.velk
velk -s -f a.wav
velk -s --force --no-force a.wav
