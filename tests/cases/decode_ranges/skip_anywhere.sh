# --skip lands on any sample: in the first frame, at frame edges, deep inside the stream and
# on the very last sample, mono 8-bit and 24-bit stereo alike.
for format in "8 1" "24 2"; do
  set -- $format
  make_test_wav --bits $1 --channels $2 --rate 16000 --samples 30001 original.wav
  make_test_velk --blocksize 1000 original.wav in.velk
  frame=$(($1 / 8 * $2))
  for skip in 1 999 1000 1001 17777 29999 30000; do
    until=$((skip + 300 < 30001 ? skip + 300 : 30001))
    velk -s -f -d --skip=$skip --until=$until --force-raw-format --endian=little --sign=signed -o out.raw in.velk
    tail -c +$((45 + skip * frame)) original.wav | head -c $(((until - skip) * frame)) > expected.raw
    if [ $1 -eq 8 ]; then  # WAVE's 8-bit bytes are unsigned, the raw output's signed
      tr '\000-\377' '\200-\377\000-\177' < expected.raw > flipped.raw && mv flipped.raw expected.raw
    fi
    cmp expected.raw out.raw && echo "$1-bit: samples $skip to $until"
  done
done
