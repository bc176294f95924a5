# An existing output fails that file only; the next file is still handled.
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > b.wav
touch a.velk
velk -s a.wav b.wav
