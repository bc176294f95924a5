# Streams of 12 and 20 bits per sample are legal: -t tests them (their MD5 signature checked),
# -a analyses them, and decoding writes them left-justified in 16 and 24 bits, which encode
# back to the same stream. Each row: the form, status, bytes on standard output, new files.
make_test_wav --samples 3000 in16.wav
make_test_wav --samples 3000 --bits 24 in24.wav
make_test_velk --bits 12 in16.wav twelve.velk
make_test_velk --bits 20 in24.wav twenty.velk
for stream in twelve.velk twenty.velk; do
  for form in "-t" "-a" "-d" "-d -c"; do
    velk -s $form $stream > out.bin 2> err.txt
    status=$?
    echo "velk $form $stream: status $status, $(wc -c < out.bin) bytes out; new files: $(ls | grep -v -e '^in' -e '^out.bin$' -e '^err.txt$' -e '.velk$' | paste -sd ' ')"
    cat err.txt
    if [ -f "${stream%.velk}.ana" ]; then head -1 "${stream%.velk}.ana" | cut -f1-4; rm "${stream%.velk}.ana"; fi
    rm -f "${stream%.velk}.wav"
  done
done
velk -s -d twelve.velk && make_test_velk --bits 12 twelve.wav again.velk && cmp twelve.velk again.velk && echo "12 bits: decoded and encoded again, the same stream"
velk -s -d twenty.velk && make_test_velk --bits 20 twenty.wav again.velk && cmp twenty.velk again.velk && echo "20 bits: decoded and encoded again, the same stream"
velk -t twelve.velk 2>&1 | tail -1
# A damaged 12-bit stream fails its test like any other.
printf '\x55' | dd of=twelve.velk bs=1 seek=3000 conv=notrunc 2>/dev/null
velk -s -t twelve.velk; echo "damaged: status $?"
