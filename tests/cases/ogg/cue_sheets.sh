# --cuesheet with --ogg stores the CUESHEET packet and the cued seek points; --cue on the Ogg
# stream decodes exactly what it decodes on the native stream, which is the input's samples
# between the index points.
make_test_wav --samples 441000 album.wav  # 10 s, whole CD sectors
cat > album.cue <<'CUE'
FILE "album.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 00:03:00
    INDEX 01 00:04:30
  TRACK 03 AUDIO
    INDEX 01 00:07:00
CUE
velk -s --cuesheet=album.cue -o album.velk album.wav && velk -s --ogg --cuesheet=album.cue album.wav &&
  velk -s -t album.ogg && oggz-validate album.ogg && echo "album.ogg: tests and validates"
python3 "$CASE_DIR/ogg_pages.py" headers album.ogg
# Track 2 index 1 is 00:04:30 = 194040 samples, track 3 index 1 is 00:07:00 = 308700.
for range in 1.1-2.1 2.0-2.1 2.1-3.1 3.1 2.1; do
  velk -s -f -d --cue=$range -o native.wav album.velk && velk -s -f -d --cue=$range -o ogg.wav album.ogg &&
    cmp native.wav ogg.wav && echo "--cue=$range: as the native stream"
done
velk -s -f -d --cue=2.1-3.1 -o ogg.wav album.ogg &&
  cmp <(tail -c +45 ogg.wav) <(tail -c +$((45 + 194040 * 4)) album.wav | head -c $(((308700 - 194040) * 4))) &&
  echo "--cue=2.1-3.1: the input's samples 194040 to 308700"
