# Stored ReplayGain applied on Ogg input gives what it gives on the native stream, title and
# album gain alike. With --ogg, --replay-gain measures and encodes, but the tags cannot be
# stored: the metadata editing reads native streams only, and each file says so.
make_test_wav --samples 44100 --seed 13 a.wav
tags=(-T "REPLAYGAIN_REFERENCE_LOUDNESS=89.0 dB" -T "REPLAYGAIN_TRACK_GAIN=-4.25 dB"
      -T "REPLAYGAIN_TRACK_PEAK=0.80000000" -T "REPLAYGAIN_ALBUM_GAIN=+2.00 dB" -T "REPLAYGAIN_ALBUM_PEAK=0.90000000")
velk -s "${tags[@]}" -o a.velk a.wav && velk -s --ogg "${tags[@]}" -o a.ogg a.wav
for spec in tln0 aLn2 -3tn1; do
  velk -s -f -d --apply-replaygain-which-is-not-lossless=$spec -o native.wav a.velk &&
    velk -s -f -d --apply-replaygain-which-is-not-lossless=$spec -o ogg.wav a.ogg && cmp native.wav ogg.wav &&
    velk -s -f -d -o plain.wav a.ogg && ! cmp -s plain.wav ogg.wav && echo "$spec: as the native stream, not the plain samples"
done
cp a.wav b.wav
velk -s -f --ogg --replay-gain a.wav b.wav; echo "--ogg --replay-gain: status $?"
velk -s -t a.ogg b.ogg && echo "a.ogg b.ogg: encoded all the same"
