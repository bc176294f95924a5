# The header decides over the name; a name only earns a warning when the header disagrees.
# song.wav holds AIFF: one 16-bit channel, two samples at 44100 Hz.
printf 'FORM\x00\x00\x00\x32AIFFCOMM\x00\x00\x00\x12\x00\x01\x00\x00\x00\x02\x00\x10\x40\x0e\xac\x44\x00\x00\x00\x00\x00\x00SSND\x00\x00\x00\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04' > song.wav
"$BUILD_DIR/make_test_wav" --samples 10 noext
printf 'not an aiff header' > other.AIFF
velk -s song.wav noext other.AIFF
status=$?
ls *.velk
exit $status
