# --delete-input-file removes an input only after its own success.
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
"$BUILD_DIR/make_test_wav" --samples 100 b.wav
velk -s --delete-input-file a.wav b.wav
status=$?
ls
exit $status
