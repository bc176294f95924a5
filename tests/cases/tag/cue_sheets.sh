# --cue-in stores a cue sheet as the encoder's --cuesheet does, with a seek point at each index
# point naming the frame that holds it: a file encoded without one and given it afterwards has
# the same CUESHEET and SEEKTABLE as one encoded with it. --cue-out writes it back as text that
# reads back to the same block. A second --cue-in replaces the first. Illegal sheets and files
# without a cue sheet are refused, the file left as it was.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 882000 album.wav  # 20 s, whole CD sectors
cat > album.cue <<'CUE'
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
velk -s -b 4608 --cuesheet=album.cue -o encoded.velk album.wav
velk -s -b 4608 -o tagged.velk album.wav
keep tagged.velk
velk-tag --cue-in=album.cue tagged.velk
echo "-- the blocks of a file given the sheet, beside one encoded with it"
show tagged.velk > tagged.blocks
show encoded.velk > encoded.blocks
diff encoded.blocks tagged.blocks
cat tagged.blocks
unchanged tagged.velk
echo "-- --cue-out, and that text in again"
velk-tag --cue-out=out.cue tagged.velk && cat out.cue
cp tagged.velk again.velk && keep again.velk && sums again.velk
velk-tag --cue-in=out.cue again.velk && intact
echo "-- another sheet replaces the first; its index points join the seek table"
printf 'TRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:03:00\n' > two.cue
velk-tag --cue-in=two.cue again.velk && show again.velk | sed -n '/^SEEKTABLE/,/^VORBIS/p'
unchanged again.velk
echo "-- a stream that is not CD audio takes sample numbers"
make_test_wav --samples 48000 --rate 48000 wide.wav && velk -s -o wide.velk wide.wav && keep wide.velk
printf 'TRACK 01 AUDIO\n  INDEX 01 0\nTRACK 02 AUDIO\n  INDEX 01 12345\n' > samples.cue
velk-tag --cue-in=samples.cue wide.velk && show wide.velk
unchanged wide.velk
echo "-- CD audio that is not whole sectors takes a sheet that is not a CD's"
make_test_wav --samples 1000 part.wav && velk -s -o part.velk part.wav && keep part.velk
printf 'TRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:00:01\n' > part.cue
velk-tag --cue-in=part.cue part.velk && show part.velk | sed -n '/^CUESHEET/,/^VORBIS/p'
unchanged part.velk
echo "-- titles and performers: kept whole in a CUESHEET tag, which --cue-out gives back"
cat > titled.cue <<'CUE'
PERFORMER "Some Band"
TITLE "Live Album"
REM DATE 2026
FILE "album.wav" WAVE
  TRACK 01 AUDIO
    TITLE "One"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Two"
    SONGWRITER "Some One"
    INDEX 01 00:03:00
CUE
cp tagged.velk titled.velk && keep titled.velk
velk-tag --cue-in=titled.cue titled.velk && velk-tag titled.velk
velk-tag --cue-out=back.cue titled.velk && cmp back.cue titled.cue && echo "back.cue is titled.cue"
velk-tag -a GENRE=Live -e titled.txt titled.velk && cat titled.txt  # the sheet's lines are --cue-out's
velk-tag --cue-in=two.cue titled.velk && velk-tag titled.velk | grep -c CUESHEET
unchanged titled.velk
echo "-- refused"
sums tagged.velk album.wav
printf 'TRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 03 AUDIO\n  INDEX 01 00:01:00\n' > gap.cue
printf 'TRACK 01 AUDIO\n  INDEX 01 00:00:01\n' > late.cue
printf 'REM VELK__lead-in 588\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\n' > short.cue
printf 'TRACK 01 AUDIO\n  INDEX 01 00:00:00\nREM VELK__lead-out 170 5\n' > lead-out.cue
for sheet in gap.cue late.cue short.cue lead-out.cue missing.cue; do
  velk-tag --cue-in=$sheet tagged.velk; echo "$sheet: status $?"
done
velk-tag --cue-in=two.cue album.wav; echo "a WAVE file: status $?"
velk-tag --cue-out=none.cue album.velk; echo "no such file: status $?"
make_test_wav --samples 1000 short.wav && velk -s -o plain.velk short.wav && sums plain.velk tagged.velk album.wav
velk-tag --cue-out=none.cue plain.velk; echo "no cue sheet: status $?"
velk-tag --cue-out=tagged.velk tagged.velk; echo "written over its own file: status $?"
intact
ls
