# velk-tag edits Ogg files as it edits native ones: each edit (tags, pictures, cue sheets, seek
# points, padding, ReplayGain) makes a new file that oggz-validate accepts, in which the VELK
# stream's audio packets and granule positions, the pages of any other logical stream (byte
# for byte) and the order of the pages are as before, and which tests and decodes to the
# input. Read back by a page reader of our own. Seek points name the pages their frames begin
# on. Edits also of a file whose first frame shares a page with the metadata, of a chain of
# two streams, and of a stream without frames.
source "$CASE_DIR/../tag/tag.inc"
pages() { python3 "$CASE_DIR/ogg_pages.py" "$@"; }
make_test_wav --samples 50000 --seed 4 a.wav
make_test_wav --samples 20000 --seed 5 b.wav
make_test_wav --samples 0 empty.wav
/usr/bin/python3 "$CASE_DIR/../pictures/images.py" png cover.png 60 40
cat > a.cue <<'CUE'
FILE "a.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:01:00
CUE
velk -s --ogg -b 4608 --serial-number=1 -o one.ogg a.wav
velk -s --ogg -b 4608 --serial-number=2 -o b.ogg b.wav
velk -s --ogg -o empty.ogg empty.wav
pages interleave one.ogg b.ogg interleaved.ogg
oggz-merge -o merged.ogg one.ogg b.ogg
pages share one.ogg shared.ogg
cat one.ogg b.ogg > chained.ogg
# The shared page is split by the first edit: its audio then lies as in one.ogg.
pages parts one.ogg interleaved.ogg merged.ogg chained.ogg empty.ogg > .kept
sed -n 's/^one.ogg /shared.ogg /p' .kept >> .kept

# check FILE...: one line a file.
check() {
  local f problems
  pages parts "$@" > .now
  for f; do
    problems=""
    oggz-validate "$f" > .validate 2>&1 || problems+=" oggz-validate: $(head -1 .validate)"
    [ "$(grep "^$f " .now)" = "$(grep "^$f " .kept)" ] || problems+=" AUDIO, OTHER STREAMS, ORDER, NUMBERS OR CHECKSUMS WRONG"
    # Testing a file of two streams fails only for saying that it read one of them.
    if ! velk -s -t "$f" 2> .test && grep -qv 'other logical stream\|a chained file\|not all of the file' .test; then
      problems+=" velk -t FAILS"
    fi
    if [ "$f" = empty.ogg ]; then want=empty.wav; else want=a.wav; fi
    { velk -s -f -d -o .out.wav "$f" 2> /dev/null && cmp -s .out.wav $want; } || problems+=" DECODES OTHERWISE"
    echo "  $f:${problems:- valid, audio and the rest as before}"
  done
}
edit() {
  echo "-- $*"
  velk-tag "$@" $files; echo "  status $?"
  check $files
  set -- $files
  echo "  headers of $1: $(pages headers $1 | cut -d: -f1 | tr '\n' ',')"
}
files="one.ogg interleaved.ogg merged.ogg"
edit -s ARTIST=Someone -a TITLE=One --add-picture=cover.png --picture-description=Front --pad=70000
velk-tag $files
velk-tag -l one.ogg | grep -A1 '^block.*PICTURE' | tail -1
velk-tag --export-picture=out.png merged.ogg && cmp out.png cover.png && echo "  exported: cover.png byte for byte"
edit --remove-pictures --compact --gain
velk-tag $files | grep -c REPLAYGAIN
edit --no-gain --rewrite --seek=6x --seek=1s
for f in $files; do pages seekcheck $f && echo "  $f: every seek point names its frame's page"; done
velk-tag -l one.ogg | grep -c 'point [0-9]*: sample'
velk-tag --cue-in=a.cue $files 2> /dev/null && check $files
velk-tag --cue-out=out.cue one.ogg && grep -c INDEX out.cue
edit -R
files="shared.ogg chained.ogg empty.ogg"
edit -s ARTIST=Someone --pad=70000 --seek=1s
for f in shared.ogg chained.ogg; do pages seekcheck $f && echo "  $f: every seek point names its frame's page"; done
velk-tag -l $files | grep -c '^block.*PADDING, 74096 bytes'  # the encoder's 4096 and these
# The blocks that keep a WAVE file's own header come through an Ogg edit whole.
velk -s --ogg --keep-foreign-metadata -o kept.ogg b.wav && velk-tag -s ARTIST=Someone --pad=70000 kept.ogg &&
  velk -s -d -o kept.wav kept.ogg && cmp kept.wav b.wav && echo "kept.ogg: decodes to b.wav byte for byte after the edit"
