# Raw input of every width, byte order and signedness comes back byte for byte.
channels=0
for bits in 8 16 24; do
  for endian in little big; do
    for sign in signed unsigned; do
      channels=$((channels % 8 + 1))
      make_test_wav --bits $bits --channels $channels --samples 999 --seed $channels in.wav
      tail -c +45 in.wav | head -c $((999 * channels * bits / 8)) > in.raw
      make_test_velk --raw $endian,$sign,$channels,$bits,48000 in.raw in.velk
      velk -s -f -d --force-raw-format --endian=$endian --sign=$sign in.velk -o out.raw
      cmp in.raw out.raw || echo "raw differs: $bits bits $endian $sign, $channels channels"
    done
  done
done
