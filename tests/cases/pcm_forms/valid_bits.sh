# 20 valid bits in 24-bit samples are stored as 20 bits. Decoding gives the 24-bit samples
# back (the same file with --wave-extensible), AIFF keeps the sample size of 20, and that AIFF
# encodes to 20 bits again. Samples that use the bits below the valid ones are refused, not cut.
source "$CASE_DIR/pcm_forms.inc"
make_test_wav --seconds 2 --bits 24 --valid-bits 20 --extensible --mask 3 in.wav
velk -s in.wav
echo "stored: $(streaminfo_bits in.velk) bits"
velk -s -t in.velk && echo "in.velk tests ok"
velk -s -d --wave-extensible -o ext.wav in.velk && cmp ext.wav in.wav && echo "--wave-extensible: the same file"
velk -s -d -o plain.wav in.velk && cmp <(tail -c +45 plain.wav) <(tail -c +69 in.wav) && echo "plain WAVE: the same samples"
velk -s -d -o out.aiff in.velk && echo "AIFF sample size:$(od -An -tu1 -j 26 -N 2 out.aiff)"
velk -s out.aiff -o again.velk && velk -s -d -o again.wav again.velk && cmp again.wav plain.wav &&
  echo "the AIFF encoded again: the same samples, $(streaminfo_bits again.velk) bits"
cp in.wav used.wav
printf '\x01' | dd of=used.wav bs=1 seek=68 conv=notrunc status=none  # a padding bit of the first sample
velk -s --delete-input-file used.wav; echo "padding bits used: status $?"
ls used.*
