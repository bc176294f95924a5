# --cue ranges on a stream of 12000 samples (8 kHz mono, not CD audio: offsets in samples)
# with track 1 (index 1 at 0), track 2 (index 0 at 4000, index 1 at 5000) and track 3 (index 1
# at 8000, index 2 at 9000). A missing start point falls back to the closest one before it, a
# missing end point to the closest one after it.
# Each row: the --cue value and the samples it must decode, checked against the input.
make_test_wav --rate 8000 --channels 1 --samples 12000 original.wav
printf '%s\n' 'TRACK 1 AUDIO' 'INDEX 1 0' 'TRACK 2 AUDIO' 'INDEX 0 4000' 'INDEX 1 5000' \
  'TRACK 3 AUDIO' 'INDEX 1 8000' 'INDEX 2 9000' > sheet.cue
velk -s --cuesheet=sheet.cue -o in.velk original.wav
slice() { tail -c +$((45 + $1 * 2)) original.wav | head -c $((($2 - $1) * 2)); }
while read -r cue first last; do
  rm -f out.wav
  velk -s -d --cue="$cue" -o out.wav in.velk &&
    [ "$(od -An -tu4 -j 40 -N 4 out.wav)" -eq $((($last - $first) * 2)) ] &&
    cmp <(tail -c +45 out.wav) <(slice "$first" "$last") && echo "$cue: samples $first to $last"
done <<'ROWS'
2.1-3.1 5000 8000
2.1 5000 12000
2.1- 5000 12000
3.2 9000 12000
1.5 0 12000
2.2-3.0 5000 8000
1.0-2.0 0 4000
-2.0 0 4000
-2.2 0 8000
-4.1 0 12000
- 0 12000
ROWS
