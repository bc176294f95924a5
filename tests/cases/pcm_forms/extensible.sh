# Extensible WAVE as recorders write it: 16 and 24 bits, stereo and 5.1, with the channel mask
# of the stream's channel order (or none). Each encodes without a message, decodes to the plain
# WAVE of the same audio, and with --wave-extensible to the very file it came from (the mask of
# the channel order where the input had none).
for form in "16 2 3" "24 2 3" "16 6 63" "24 6 63" "24 2 0"; do
  set -- $form
  make_test_wav --seconds 1 --bits $1 --channels $2 --extensible --mask $3 in.wav
  make_test_wav --seconds 1 --bits $1 --channels $2 plain.wav
  velk -s -f in.wav || echo "encode failed"
  velk -s -t in.velk && velk -s -d -f -o out.wav in.velk && cmp -s out.wav plain.wav &&
    echo "$1 bits, $2 channels, mask $3: the plain decode holds the audio"
  velk -s -d -f --wave-extensible -o ext.wav in.velk && cmp -s ext.wav in.wav &&
    echo "$1 bits, $2 channels, mask $3: --wave-extensible gives back the file"
done
echo "mask of the last: $(od -An -tu4 -j 40 -N 4 ext.wav)"
