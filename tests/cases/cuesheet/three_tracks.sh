# A 44.1 kHz stereo 16-bit file with a three-track cue sheet: the stream holds the CUESHEET
# block after the SEEKTABLE, whose points include every index point (each naming the frame
# that holds it); --cue=2.1-3.1 decodes exactly the samples --skip and --until cut, in every
# output form, and keeps the input with --delete-input-file. The blocks are read back by a
# reader of our own, apart from the library's.
make_test_wav --samples 882000 album.wav  # 20 s, whole CD sectors
cat > album.cue <<'CUE'
REM a three-track disc
CATALOG 0724384260928
FILE "album.wav" WAVE
  TRACK 01 AUDIO
    ISRC US-S1Z-99-00001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    FLAGS PRE
    INDEX 00 00:06:00
    INDEX 01 00:07:30
  TRACK 03 AUDIO
    INDEX 01 00:14:00
CUE
show() { frame_offsets "$1" > frames && /usr/bin/python3 "$CASE_DIR/show_blocks.py" "$1" frames; }
velk -s -b 4608 --cuesheet=album.cue album.wav && show album.velk
# The remark has no place in the block: the whole text is kept in a CUESHEET tag.
velk-tag --cue-out=back.cue album.velk && cmp back.cue album.cue && echo "the CUESHEET tag holds album.cue"
echo "-- without cued seek points"
velk -s -b 4608 --cuesheet=album.cue --no-cued-seekpoints -o plain.velk album.wav && show plain.velk | sed -n 1,6p

# Track 2 index 1 is 00:07:30 = 326340 samples, track 3 index 1 is 00:14:00 = 617400.
echo "-- --cue=2.1-3.1 against --skip=326340 --until=617400"
same() {  # name, then the options of both decodes
  local name=$1; shift
  velk -s -d --cue=2.1-3.1 "$@" -o "cue.$name" album.velk &&
    velk -s -d --skip=326340 --until=617400 "$@" -o "cut.$name" album.velk &&
    cmp "cue.$name" "cut.$name" && echo "$name: same"
}
same wav
same aiff
same raw --force-raw-format --endian=big --sign=unsigned
velk -s -a --cue=2.1-3.1 -o cue.ana album.velk && velk -s -a --skip=326340 --until=617400 -o cut.ana album.velk &&
  cmp cue.ana cut.ana && echo "ana: same"
[ "$(od -An -tu4 -j 40 -N 4 cue.wav)" -eq $(((617400 - 326340) * 4)) ] &&
  cmp <(tail -c +45 cue.wav) <(tail -c +$((45 + 326340 * 4)) album.wav | head -c $(((617400 - 326340) * 4))) &&
  echo "wav: the input's samples 326340 to 617400"
velk -s -d --cue=2.1-3.1 -c album.velk | cmp - cue.wav && echo "stdout: same"
velk -d --cue=2.1-3.1 --delete-input-file -o kept.wav album.velk 2>&1 | grep INFO
ls album.velk
