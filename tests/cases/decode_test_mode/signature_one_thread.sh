# On one thread the signature is hashed beside the decoder's own loops, a frame behind them;
# with threads, on a thread of its own. Both give the same verdict: for 8, 16 and 24-bit
# audio of many frames, right as made, a mismatch once a bit of the stored signature is
# flipped; and the decoded audio is the input.
for bits in 8 16 24; do
  make_test_wav --bits $bits --channels 2 --seconds 3 original.wav
  make_test_velk original.wav in.velk
  cp in.velk bad.velk
  printf '\x00' | dd of=bad.velk bs=1 seek=30 conv=notrunc 2>/dev/null
  for threads in 1 2; do
    velk -s -t -j$threads in.velk
    echo "$bits bits, -j$threads: status $?"
    velk -s -t -j$threads bad.velk 2>/dev/null
    echo "$bits bits, -j$threads, damaged signature: status $?"
  done
  velk -s -d -j1 -f -o out.wav in.velk
  cmp original.wav out.wav && echo "$bits bits: decoded intact"
done
