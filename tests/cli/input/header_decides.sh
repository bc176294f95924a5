# The header decides over the name; a name only earns a warning when the header disagrees.
printf 'FORM\x00\x00\x00\x2eAIFFCOMM' > song.wav
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > noext
printf 'not an aiff header' > song.AIFF
velk -s song.wav noext song.AIFF
