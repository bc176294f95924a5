# Streams of 12 and 20 bits per sample are legal: -t tests them (their MD5 signature checked)
# and -a analyses them; decoding them to a file or standard output says that the sample size
# has no output form yet and leaves nothing behind. Each row: the form, status, new files.
make_test_wav --samples 3000 in16.wav
make_test_wav --samples 3000 --bits 24 in24.wav
make_test_velk --bits 12 in16.wav twelve.velk
make_test_velk --bits 20 in24.wav twenty.velk
for stream in twelve.velk twenty.velk; do
  for form in "-t" "-a" "-d" "-d -c" "-d --force-raw-format --endian=big --sign=signed" "-d --force-aiff-format"; do
    velk -s $form $stream > out.bin 2> err.txt
    status=$?
    echo "velk $form $stream: status $status, $(wc -c < out.bin) bytes out; new files: $(ls | grep -v -e '^in' -e '^out.bin$' -e '^err.txt$' -e '.velk$' | paste -sd ' ')"
    cat err.txt
    if [ -f "${stream%.velk}.ana" ]; then head -1 "${stream%.velk}.ana" | cut -f1-4; rm "${stream%.velk}.ana"; fi
  done
done
velk -t twelve.velk 2>&1 | tail -1
# A damaged 12-bit stream fails its test like any other.
printf '\x55' | dd of=twelve.velk bs=1 seek=3000 conv=notrunc 2>/dev/null
velk -s -t twelve.velk; echo "damaged: status $?"
