# AIFF input of every width with 1 to 8 channels comes back byte for byte, its header
# included. The input is built here: the header by hand, the samples from a WAVE's data.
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
for bits in 8 16 24; do
  for channels in 1 2 3 4 5 6 7 8; do
    make_test_wav --bits $bits --channels $channels --samples 1201 --seed $((channels + 10)) in.wav
    tail -c +45 in.wav | head -c $((1201 * channels * bits / 8)) > samples
    aiff_file $channels 1201 $bits samples > in.aiff
    make_test_velk --blocksize 512 in.aiff in.velk
    velk -s -f -d in.velk -o out.aiff
    cmp in.aiff out.aiff || echo "AIFF differs: $bits bits, $channels channels"
  done
done
