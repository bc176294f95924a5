# Every decode and test gives at -j2, -j7 and the default thread count exactly what it gives at
# -j1: the output's bytes, the messages, standard output and the exit status, on intact
# streams and on a table of damaged ones (bit flips, cuts, a lost frame, sync patterns in the
# audio, no signature, no total), with -F, --skip/--until, --cue and analysis, native and Ogg.
source "$CASE_DIR/../faults/faults.inc"  # flip
# same NAME ARGS...: velk ARGS at every thread count, compared with -j1; standard input from
# the file $from when set.
same() {
  local name=$1 j ref_status status differ=""
  shift
  for j in 1 2 7 default; do
    rm -f out.wav
    if [ $j = default ]; then velk "$@"; else velk -j$j "$@"; fi < "${from:-/dev/null}" > "run.$j.stdout" 2> "run.$j.stderr"
    status=$?
    if [ -e out.wav ]; then mv out.wav "run.$j.out"; else : > "run.$j.out"; fi
    if [ $j = 1 ]; then ref_status=$status; continue; fi
    [ $status = "$ref_status" ] || differ+=" status($j: $status)"
    local part
    for part in stdout stderr out; do cmp -s "run.1.$part" "run.$j.$part" || differ+=" $part($j)"; done
  done
  if [ -n "$differ" ]; then
    echo "$name: DIFFERS:$differ"
    cat run.1.stderr
  else
    echo "$name: status $ref_status, $(wc -c < run.1.out) bytes, $(grep -c . run.1.stderr) message lines, the same at every count"
  fi
  rm -f run.*
}
# offset FILE FRAME: the byte offset of a frame.
offset() { frame_offsets "$1" | sed -n "$(($2 + 1))p"; }

make_test_wav --samples 300468 a.wav  # whole CD sectors, for the cue sheet
velk -s -b 1152 -o a.velk a.wav
cp a.velk flipped.velk
for frame in 9 40 41 120 200; do flip flipped.velk $(($(offset a.velk $frame) + 211)) 3; done
cp a.velk header.velk
flip header.velk $(($(offset a.velk 77) + 2)) 5
head -c $(($(offset a.velk 150) + 999)) a.velk > cut.velk
head -c $(offset a.velk 99) a.velk > lost.velk
tail -c +$(($(offset a.velk 100) + 1)) a.velk >> lost.velk
make_test_velk --no-md5 a.wav unsigned.velk
make_test_velk --no-total a.wav untotalled.velk
# Sync patterns in the audio: frame headers with a good CRC-8 planted in verbatim noise, then a
# damaged frame so that the search for the next sync passes over them.
make_test_wav --signal noise --channels 1 --samples 60000 noise.wav
for at in 300 5000 9999 20000 33333 47000; do
  printf '\xf8\xff\x59\x08\x00\x00' | dd of=noise.wav bs=1 seek=$((44 + at * 2)) conv=notrunc status=none
done
velk -s --disable-constant-subframes --disable-fixed-subframes -l 0 -b 4608 -o syncs.velk noise.wav
cp syncs.velk syncs_flipped.velk
flip syncs_flipped.velk $(($(offset syncs.velk 4) + 100)) 0
cat > album.cue <<'CUE'
FILE "a.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:02:00
  TRACK 03 AUDIO
    INDEX 01 00:05:00
CUE
velk -s --cuesheet=album.cue -o album.velk a.wav
velk -s --ogg -o a.ogg a.wav
cp a.ogg flipped.ogg
flip flipped.ogg 30000 2
# More Ogg damage, where frames decoded ahead from the pages meet it: pages flipped here and
# there, one page gone, the file cut inside a page, bytes after the stream, and a second
# stream after it.
cp a.ogg pages.ogg
for at in 90000 200000 400000 520000; do flip pages.ogg $at 4; done
/usr/bin/python3 - a.ogg > missing.ogg <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
pages = [i for i in range(len(data)) if data.startswith(b"OggS", i)]
sys.stdout.buffer.write(data[:pages[10]] + data[pages[11]:])
PY
head -c 450000 a.ogg > cut.ogg
cat a.ogg a.wav > trailing.ogg
velk -s --ogg --serial-number=77 -o b.ogg noise.wav
cat a.ogg b.ogg > chained.ogg

for input in a flipped header cut lost unsigned untotalled syncs syncs_flipped; do
  same "$input: test" -t $input.velk
  same "$input: decode" -d -o out.wav $input.velk
  same "$input: decode -F" -d -F -o out.wav $input.velk
done
same "skip and until" -d --skip=12345 --until=250001 -o out.wav a.velk
same "skip into damage" -d --skip=46000 -o out.wav flipped.velk
same "skip into damage -F" -d -F --skip=46000 --until=-1000 -o out.wav flipped.velk
same "skip and until, test" -t --skip=1 --until=299999 flipped.velk
same "skip over sync patterns" -d --skip=21000 -o out.wav syncs.velk
same "cue 2.1-3.1" -d --cue=2.1-3.1 -o out.wav album.velk
same "cue 3.1" -d --cue=3.1 -o out.wav album.velk
same "raw big-endian" -d --force-raw-format --endian=big --sign=unsigned -o out.wav a.velk
same "aiff" -d --force-aiff-format -o out.wav flipped.velk
same "analysis" -a -o out.wav flipped.velk
same "analysis -F" -a -F -o out.wav flipped.velk
same "analysis, residuals" -a --residual-text -o out.wav a.velk
same "analysis, residuals, verbatim" -a --residual-text -o out.wav syncs_flipped.velk
from=flipped.velk same "standard input" -t -
from=a.velk same "standard input, decode" -d -o out.wav -
same "ogg: test" -t --ogg a.ogg
same "ogg: decode damaged" -d --ogg -o out.wav flipped.ogg
same "ogg: decode damaged -F" -d -F --ogg -o out.wav flipped.ogg
same "ogg: skip" -d --ogg --skip=100000 -o out.wav a.ogg
for input in pages missing cut trailing chained; do
  same "ogg $input: test" -t --ogg $input.ogg
  same "ogg $input: decode -F" -d -F --ogg -o out.wav $input.ogg
done
same "ogg missing: skip past the gap" -d -F --ogg --skip=200000 -o out.wav missing.ogg
from=pages.ogg same "ogg: standard input" -d -F --ogg -o out.wav -
