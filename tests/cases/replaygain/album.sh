# --replay-gain over an album of three files: each gets its two title tags and the two album
# tags, the album values the same in all three and the title values each its own. The audio is
# that of a plain encode with the same padding (the same frames and MD5 signature, and velk -t
# passes), and the tags were written in place: the file has the size it had before tagging,
# the padding having given up the bytes the tags took.
source "$CASE_DIR/replaygain.inc"
album_inputs
velk -s --replay-gain a.wav b.wav c.wav; echo "status $?"
mkdir plain
for f in a b c; do velk -s -P 4244 -o plain/$f.velk $f.wav; done
for f in a b c; do
  echo "== $f"
  blocks blocks $f.velk
  velk -s -t $f.velk && echo "velk -t: ok"
  [ "$(blocks md5 $f.velk)" = "$(blocks md5 plain/$f.velk)" ] && echo "MD5 signature: as without --replay-gain"
  cmp <(blocks audio $f.velk) <(blocks audio plain/$f.velk) && echo "frames: as without --replay-gain"
  [ "$(stat -c %s $f.velk)" = "$(stat -c %s plain/$f.velk)" ] && echo "size: as before tagging"
done
distinct() { for f in a b c; do blocks tag $f.velk $1; done | sort -u | wc -l; }
echo "distinct album gains $(distinct REPLAYGAIN_ALBUM_GAIN), album peaks $(distinct REPLAYGAIN_ALBUM_PEAK)"
echo "distinct title gains $(distinct REPLAYGAIN_TRACK_GAIN), title peaks $(distinct REPLAYGAIN_TRACK_PEAK)"
pcm_check tags a.wav:a.velk b.wav:b.velk c.wav:c.velk

# The reserve alone, with --no-padding: mono 8- and 24-bit files at 48000 Hz, the tags in the
# 148 bytes of padding that the option leaves.
make_test_wav --seconds 1 --rate 48000 --channels 1 --bits 8 m8.wav
make_test_wav --seconds 1 --rate 48000 --channels 1 --bits 24 --seed 4 m24.wav
velk -s --replay-gain --no-padding m8.wav m24.wav; echo "status $?"
for f in m8 m24; do
  echo "== $f"
  velk -s -P 148 -o plain/$f.velk $f.wav
  blocks blocks $f.velk
  velk -s -t $f.velk && echo "velk -t: ok"
  cmp <(blocks audio $f.velk) <(blocks audio plain/$f.velk) && echo "frames: as without --replay-gain"
  [ "$(stat -c %s $f.velk)" = "$(stat -c %s plain/$f.velk)" ] && echo "size: as before tagging"
done
pcm_check tags m8.wav:m8.velk m24.wav:m24.velk
