# The gain stage in every width and with more than two channels: tags of -6 dB written with
# -T (--replay-gain measures mono and stereo only), decoded with each noise shaping level.
# Each output has the header of a plain decode and is 6 dB quieter below 4 kHz, where the
# shaped dither puts little of its noise (8 bits is a loud sine: at that width quiet music
# rounds too coarsely to keep its RMS). The 6- and 8-channel streams keep dither histories for
# every channel, which the sanitizer build checks as it runs this too.
source "$CASE_DIR/replaygain.inc"
for layout in "8 1 sine" "16 2 music" "24 2 music" "16 6 music" "24 8 music"; do
  set -- $layout
  name=b$1_c$2
  make_test_wav --seconds 1 --bits $1 --channels $2 --signal $3 --seed $2 $name.wav
  velk -s -T "REPLAYGAIN_ALBUM_GAIN=-6.00 dB" -T "REPLAYGAIN_ALBUM_PEAK=1.00000000" $name.wav
  velk -s -d -o plain.wav $name.velk
  for level in 0 1 2 3; do
    velk -s -f -d --apply-replaygain-which-is-not-lossless=Ln$level -o gain.wav $name.velk 2>/dev/null
    echo "$name n$level: $(pcm_check header gain.wav); $(pcm_check gain plain.wav gain.wav -6 4000 | paste -sd, -)"
    cmp -s <(head -c 44 plain.wav) <(head -c 44 gain.wav) || echo "  header differs from a plain decode"
  done
  rm plain.wav gain.wav
done
