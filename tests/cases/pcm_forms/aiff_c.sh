# AIFF-C as other programs write it, "NONE" (big-endian) and "sowt" (little-endian), at 16 and
# 24 bits: the audio comes through exactly, with no word about the version chunk. Compressed
# AIFF-C is refused with its type named.
for form in "aifc 16" "sowt 16" "aifc 24" "sowt 24"; do
  set -- $form
  make_test_wav --seconds 1 --bits $2 --container $1 in.aiff
  make_test_wav --seconds 1 --bits $2 plain.wav
  velk -s -f in.aiff && velk -s -d -f -o out.wav in.velk && cmp out.wav plain.wav && echo "$1 $2-bit: the audio"
done
printf 'ima4' | dd of=in.aiff bs=1 seek=50 conv=notrunc status=none  # the compression type
velk -s -f in.aiff; echo "ima4: status $?"
