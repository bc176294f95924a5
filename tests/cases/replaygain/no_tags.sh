# Asked to apply a gain that the stream does not have, the decode warns that it can't get the
# tag and writes the samples unchanged: a stream encoded without --replay-gain, a stream with
# no VORBIS_COMMENT block at all, and tags no encoder writes (no number, not finite, beyond
# 64 dB either way, a gain without its peak), which are not believed.
source "$CASE_DIR/replaygain.inc"
make_test_wav --seconds 1 in.wav
velk -s in.wav
velk -s -d -o plain.wav in.velk
check() {  # stream spec
  rm -f gain.wav
  velk -s -d --apply-replaygain-which-is-not-lossless=$2 -o gain.wav $1; echo "$1 $2: status $?"
  cmp plain.wav gain.wav && echo "  samples unchanged"
}
check in.velk a
check in.velk tn3
blocks drop in.velk 4 > no_comments.velk
echo "no_comments.velk: $(blocks blocks no_comments.velk | grep -c VORBIS_COMMENT) VORBIS_COMMENT blocks"
check no_comments.velk a
tagged() {  # name tags...
  local name=$1; shift
  local options=()
  for tag in "$@"; do options+=(-T "$tag"); done
  velk -s "${options[@]}" -o $name.velk in.wav
  check $name.velk a
}
tagged garbage "REPLAYGAIN_ALBUM_GAIN=loud" "REPLAYGAIN_ALBUM_PEAK=0.5"
tagged not_finite "REPLAYGAIN_ALBUM_GAIN=nan dB" "REPLAYGAIN_ALBUM_PEAK=0.5"
tagged infinite_peak "REPLAYGAIN_ALBUM_GAIN=-6.00 dB" "REPLAYGAIN_ALBUM_PEAK=inf"
tagged too_loud "REPLAYGAIN_ALBUM_GAIN=+99.00 dB" "REPLAYGAIN_ALBUM_PEAK=0.5"
tagged too_quiet "REPLAYGAIN_ALBUM_GAIN=-64.01 dB" "REPLAYGAIN_ALBUM_PEAK=0.5"
tagged no_peak "REPLAYGAIN_ALBUM_GAIN=-6.00 dB"
