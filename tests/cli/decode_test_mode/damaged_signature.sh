# A flipped bit in the stored MD5 signature: the audio decodes intact, the mismatch is a
# warning and the file still succeeds, but the input is kept even with --delete-input-file.
make_test_wav --samples 4000 original.wav
make_test_velk original.wav in.velk
printf '\x00' | dd of=in.velk bs=1 seek=30 conv=notrunc 2>/dev/null
velk -s -t in.velk
echo "status $?"
velk -s -d --delete-input-file in.velk
echo "status $?"
cmp original.wav in.wav && echo "audio intact"
ls in.velk
