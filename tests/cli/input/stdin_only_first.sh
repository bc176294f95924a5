# Standard input is read only as the first file; a later "-" is skipped without a message.
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
velk -s a.wav -
velk -s - a.wav
