# The library's example program, which links only the decoder-only library, decodes a file to
# the same raw samples as velk does, and tells damaged audio by its MD5 signature.
make_test_wav --samples 30000 --channels 3 --bits 24 a.wav
velk -s a.wav
decode_file a.velk > example.raw; echo "status $?"
velk -s -d --force-raw-format --endian=little --sign=signed -o velk.raw a.velk
cmp example.raw velk.raw && echo "the same samples as velk -d"
printf '\x00' | dd of=a.velk bs=1 seek=30 conv=notrunc status=none
decode_file a.velk > /dev/null; echo "status $?"
decode_file; echo "status $?"
