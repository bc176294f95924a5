# Damaged or unsupported WAVE input: each file fails with one clear message, the input stays
# (even with --delete-input-file) and no output is left behind.
source "$CASE_DIR/bytes.inc"
"$BUILD_DIR/make_test_wav" --samples 10 good.wav
head -c 30 good.wav > truncated.wav
{ printf 'RIFFxxxxWAVE'; fmt 0 44100 16; printf 'data'; le32 4; printf 'abcd'; } > zero_channels.wav
{ printf 'RIFFxxxxWAVE'; fmt 9 44100 16; printf 'data'; le32 4; printf 'abcd'; } > nine_channels.wav
{ printf 'RIFFxxxxWAVE'; fmt 2 44100 32; printf 'data'; le32 8; printf 'abcdefgh'; } > bits32.wav
{ printf 'RIFFxxxxWAVE'; printf 'data'; le32 4; printf 'abcd'; fmt 2 44100 16; } > data_first.wav
{ printf 'RIFFxxxxWAVE'; printf 'LIST'; le32 100000; printf 'short'; } > chunk_too_long.wav
{ printf 'RIFFxxxxWAVE'; printf 'fmt '; le32 100000; le16 1; le16 2; le32 44100; le32 176400; le16 4; le16 16; } > fmt_too_long.wav
{ printf 'RIFFxxxxWAVE'; fmt 2 44100 16; } > no_data.wav
{ printf 'RIFFxxxxWAVE'; printf 'fmt '; le32 16; le16 3; le16 2; le32 44100; le32 352800; le16 8; le16 32; } > float.wav
{ printf 'RIFFxxxxWAVE'; fmt 2 0 16; printf 'data'; le32 4; printf 'abcd'; } > rate0.wav
# The extensible "fmt " sub-chunk (compression code 65534) of floating point samples.
{ printf 'RIFFxxxxWAVE'; printf 'fmt '; le32 40; le16 65534; le16 2; le32 44100; le32 352800; le16 8; le16 32
  le16 22; le16 32; le32 3; printf '\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
  printf 'data'; le32 8; printf 'abcdefgh'; } > extensible_float.wav
rm good.wav
status=0
for input in *.wav; do
  velk -s --delete-input-file "$input" || status=1
done
ls
exit $status
