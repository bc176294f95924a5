# Bad positions are usage errors of each file; the loop goes on with the next one.
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > b.wav
velk -s --skip=+5 a.wav b.wav
velk -s --until=1.5 a.wav
velk -s --skip=0:01.5 --until=-0:01 a.wav
