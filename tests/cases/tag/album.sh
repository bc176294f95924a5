# An album from beginning to end, as a new user would manage it with velk and velk-tag alone:
# three files encoded, measured for ReplayGain, tagged, one given a cue sheet, listed, their tags
# exported and taken out again; every file decodes to its MD5 signature and keeps its frames
# throughout.
source "$CASE_DIR/tag.inc"
make_test_wav --seconds 3 --seed 1 01.wav
make_test_wav --seconds 4 --seed 2 --signal noise 02.wav
make_test_wav --seconds 2 --seed 3 --signal sine 03.wav
velk -s 01.wav 02.wav 03.wav
keep 01.velk 02.velk 03.velk
velk-tag --gain 01.velk 02.velk 03.velk && echo "measured"
velk-tag -s 'ALBUM=An Album' -s 'ARTIST=Some One' -s DATE=2024 01.velk 02.velk 03.velk && echo "album tags set"
n=0
for title in Morning Noon Night; do
  n=$((n + 1))
  velk-tag -s "TITLE=$title" -s "TRACKNUMBER=$n" 0$n.velk
done
cat > 01.cue <<'CUE'
TRACK 01 AUDIO
  INDEX 00 00:00:00
  INDEX 01 00:01:00
CUE
velk-tag --cue-in=01.cue 01.velk && echo "cue sheet stored"
echo "-- the album"
velk-tag 01.velk 02.velk 03.velk
echo "-- one file whole"
velk-tag -l 01.velk | grep -v -e 'MD5' -e 'frame size'
echo "-- for scripts"
velk-tag --json 01.velk 02.velk 03.velk |
  python3 -c 'import json, sys
for line in sys.stdin:
    d = json.loads(line)
    tags = {t["name"]: t["value"] for t in d["tags"]}
    print(d["file"], tags["TRACKNUMBER"], tags["TITLE"], tags["REPLAYGAIN_ALBUM_GAIN"], [b["type"] for b in d["blocks"]])'
velk-tag -e 02.tags 02.velk && cat 02.tags
echo "-- the tags taken out, the ReplayGain kept"
grep REPLAYGAIN 02.tags > 02.gain && velk-tag -R -i 02.gain 02.velk
velk-tag -r ALBUM -r ARTIST -r DATE 01.velk 03.velk
velk-tag 01.velk 02.velk 03.velk
echo "-- and every trace of velk-tag removed"
velk-tag -R --no-gain 01.velk 02.velk 03.velk && velk-tag 01.velk 02.velk 03.velk
unchanged 01.velk 02.velk 03.velk
velk -s -t 01.velk 02.velk 03.velk && echo "velk -t: all ok"
