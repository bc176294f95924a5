# Input that is not a stream at all: one line saying so, status 1, no output left, however
# long the input. With -F the search goes on and ends in the same verdict when no stream turns
# up, or decodes the stream that follows stray bytes. Inputs that cannot be opened: the
# system's reason, in the same words for encoding and decoding.
make_test_wav --seconds 5 song.wav
printf 'shopping list: milk, bread\n' > notes.txt
: > empty.velk
head -c 200000 /dev/zero | tr '\0' 'v' > vees.bin   # every byte could begin the marker
velk -s -o song.velk song.wav
{ printf 'stray bytes'; cat song.velk; } > late.velk
row() {
  echo "== velk -s $*"
  velk -s "$@" 2>&1
  echo "status $?; new files: $(ls | grep -v -x -e song.wav -e notes.txt -e empty.velk -e vees.bin -e song.velk -e late.velk | paste -sd ' ')"
}
for input in notes.txt song.wav empty.velk vees.bin late.velk; do
  row -t "$input"
  row -d -f "$input"
done
row -a notes.txt
row -F -t notes.txt
row -F -d -f song.wav
row -F -t late.velk
row -d -c notes.txt
mkdir folder.velk
row -d missing.velk
row missing.wav
row -t folder.velk
row folder.velk
if [ "$(id -u)" -ne 0 ]; then
  cp song.velk locked.velk && chmod a-r locked.velk
  velk -s -t locked.velk 2>&1 | grep -q "can't open input file locked.velk: Permission denied" || echo "unreadable: other words"
  velk -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 locked.velk 2>&1 |
    grep -q "can't open input file locked.velk: Permission denied" || echo "unreadable, encoding: other words"
  rm -f locked.velk
fi
