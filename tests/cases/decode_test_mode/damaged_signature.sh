# A flipped bit in the stored MD5 signature: the decoded audio no longer matches it, so
# testing and decoding fail and the decode leaves no output. With -F the mismatch is a
# warning, the file succeeds and the output stays, but the input is kept even with
# --delete-input-file.
make_test_wav --samples 4000 original.wav
make_test_velk original.wav in.velk
printf '\x00' | dd of=in.velk bs=1 seek=30 conv=notrunc 2>/dev/null
velk -s -t in.velk
echo "status $?"
velk -s -d --delete-input-file in.velk
echo "status $?"
ls
velk -s -t -F in.velk
echo "-F: status $?"
velk -s -d -F --delete-input-file in.velk
echo "-F: status $?"
cmp original.wav in.wav && echo "audio intact"
ls in.velk
