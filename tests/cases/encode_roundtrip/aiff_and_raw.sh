# AIFF input, and raw input of both byte orders and signs, come back byte for byte.
be16() { printf "\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $(($1 & 255)))"; }
be32() { be16 $((($1 >> 16) & 65535)); be16 $(($1 & 65535)); }
aiff_file() {  # channels frames bits samples-file
  local data=$(($1 * $2 * $3 / 8))
  printf 'FORM'; be32 $((data + (data & 1) + 46))
  printf 'AIFFCOMM'; be32 18; be16 $1; be32 $2; be16 $3
  printf '\x40\x0e\xac\x44\x00\x00\x00\x00\x00\x00'  # 44100 Hz
  printf 'SSND'; be32 $((data + 8)); be32 0; be32 0
  cat "$4"
  [ $((data & 1)) -eq 0 ] || printf '\x00'
}
make_test_wav --samples 5001 --seed 5 stereo.wav
velk -s stereo.wav
# AIFF samples are big-endian and signed, as velk writes its raw output so asked.
velk -s -d --force-raw-format --endian=big --sign=signed -o stereo.be stereo.velk
aiff_file 2 5001 16 stereo.be > in.aiff
velk -s in.aiff && velk -s -t in.velk && velk -s -d --force-aiff-format -o out.aiff in.velk &&
  cmp in.aiff out.aiff && echo "AIFF: same"
for endian in big little; do
  for sign in signed unsigned; do
    velk -s -f -d --force-raw-format --endian=$endian --sign=$sign -o in.raw stereo.velk
    velk -s -f --endian=$endian --sign=$sign --channels=2 --bps=16 --sample-rate=44100 -o raw.velk in.raw &&
      velk -s -t raw.velk && velk -s -f -d -o out.wav raw.velk && cmp stereo.wav out.wav &&
      echo "raw $endian-endian $sign: same"
  done
done
# From standard input, the same with the size given.
velk -s -f -d --force-raw-format --endian=little --sign=signed -o in.raw stereo.velk
velk -s -f --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o piped.velk - < in.raw &&
  velk -s -f -d -o out.wav piped.velk && cmp stereo.wav out.wav && echo "raw from a pipe: same"
