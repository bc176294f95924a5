# --cue ranges are checked once they are samples: one that is empty or reversed, or that
# reaches past the stream (a sheet whose index points lie beyond its end), fails the file
# with a clear line and leaves no output; so does --cue on a stream of unknown length, and on
# a stream without a cue sheet (decoding it whole would pass for the range).
make_test_wav --rate 8000 --channels 1 --samples 12000 original.wav
printf '%s\n' 'TRACK 1 AUDIO' 'INDEX 1 0' 'TRACK 2 AUDIO' 'INDEX 1 5000' > sheet.cue
printf '%s\n' 'TRACK 1 AUDIO' 'INDEX 1 0' 'TRACK 2 AUDIO' 'INDEX 1 20000' 'INDEX 2 30000' > beyond.cue
velk -s --cuesheet=sheet.cue -o in.velk original.wav
velk -s --cuesheet=beyond.cue -o beyond.velk original.wav
velk -s -o plain.velk original.wav
# The same stream announcing no total: the 36-bit count at bytes 21 to 25 cleared.
cp in.velk none.velk
printf "\\x$(printf %02x $(($(od -An -tu1 -j 21 -N 1 none.velk) & 0xF0)))\\0\\0\\0\\0" |
  dd of=none.velk bs=1 seek=21 conv=notrunc status=none
while read -r cue stream; do
  velk -s -d --cue="$cue" -o out.wav "$stream" && echo "accepted: --cue=$cue $stream"
done <<'ROWS'
2.1-1.1 in.velk
1.1-1.1 in.velk
0.0-1.1 in.velk
2.1 beyond.velk
1.1-2.2 beyond.velk
1.1 none.velk
2.1-3.1 plain.velk
- plain.velk
ROWS
ls
