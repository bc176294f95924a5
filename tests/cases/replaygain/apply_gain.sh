# Decoding an album with its stored gain: -3aLn2 is the album gain, a 3 dB cut, the hard
# limiter and medium noise shaping. The INFO and WARNING lines say so, the output is quieter
# by the album gain and the 3 dB (its RMS, measured apart), and its headers are those of a
# plain decode, for WAVE, AIFF and raw output alike. The title gain with the peak limiter, too.
source "$CASE_DIR/replaygain.inc"
album_inputs
velk -s --replay-gain a.wav b.wav c.wav
album=$(blocks tag a.velk REPLAYGAIN_ALBUM_GAIN | cut -d' ' -f1)
title=$(blocks tag a.velk REPLAYGAIN_TRACK_GAIN | cut -d' ' -f1)
velk -s -d -o plain.wav a.velk
velk -s -d --apply-replaygain-which-is-not-lossless=-3aLn2 -o album.wav a.velk; echo "status $?"
pcm_check header album.wav
pcm_check gain plain.wav album.wav "$(awk "BEGIN { print $album - 3 }")"
cmp <(head -c 44 plain.wav) <(head -c 44 album.wav) && echo "WAVE header: as a plain decode"
velk -s -d --force-aiff-format -o plain.aiff a.velk
velk -s -d --force-aiff-format --apply-replaygain-which-is-not-lossless=-3aLn2 -o album.aiff a.velk
pcm_check header album.aiff
pcm_check gain plain.aiff album.aiff "$(awk "BEGIN { print $album - 3 }")"
cmp <(head -c 54 plain.aiff) <(head -c 54 album.aiff) && echo "AIFF header: as a plain decode"
raw="--force-raw-format --endian=big --sign=unsigned"
velk -s -d $raw -o plain.raw a.velk
velk -s -d $raw --apply-replaygain-which-is-not-lossless=-3aLn2 -o album.raw a.velk
[ "$(stat -c %s album.raw)" = "$(stat -c %s plain.raw)" ] && echo "raw: as long as a plain decode"
cmp -s plain.raw album.raw || echo "raw: other samples"
# The title gain, limited by the stored peak; a positive gain that does not clip.
velk -s -d --apply-replaygain-which-is-not-lossless=tln0 -o title.wav a.velk
pcm_check gain plain.wav title.wav "$title"
# The same file decoded again gives the same bytes: the dither starts over with each decode.
velk -s -d --apply-replaygain-which-is-not-lossless=-3aLn2 -o again.wav a.velk
cmp album.wav again.wav && echo "a second decode: the same bytes"
