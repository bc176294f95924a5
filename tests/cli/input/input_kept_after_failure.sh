# --delete-input-file removes an input only after its own success.
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
velk -s --delete-input-file a.wav
status=$?
ls
exit $status
