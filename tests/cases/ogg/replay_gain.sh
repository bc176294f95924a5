# Stored ReplayGain applied on Ogg input gives what it gives on the native stream, title and
# album gain alike. With --ogg, --replay-gain stores the same tags as for native output, in
# files that stay valid Ogg and decode as before.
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
velk -s -f --replay-gain a.wav b.wav && velk -s -f --ogg --replay-gain a.wav b.wav; echo "--ogg --replay-gain: status $?"
for f in a b; do
  velk-tag $f.velk | grep REPLAYGAIN > native.tags && velk-tag $f.ogg | grep REPLAYGAIN > ogg.tags &&
    [ "$(wc -l < ogg.tags)" = 4 ] && cmp native.tags ogg.tags && echo "$f.ogg: the four tags of $f.velk"
  oggz-validate $f.ogg && velk -s -t $f.ogg && velk -s -f -d -o $f.out.wav $f.ogg && cmp $f.out.wav $f.wav &&
    echo "$f.ogg: valid, tests and decodes to $f.wav"
done
