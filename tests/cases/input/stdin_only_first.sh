# Standard input is read only as the first file; a later "-" is skipped without a message.
"$BUILD_DIR/make_test_wav" --samples 100 a.wav
velk -s a.wav -
velk -s -f - a.wav
