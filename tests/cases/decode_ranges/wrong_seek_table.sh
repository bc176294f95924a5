# A seek table that does not name the frames it stands for does not stop --skip: points moved
# into frames or onto other frames, with other sample numbers, swapped, or past the end. The
# audio is intact, so every cut must come out exact and quiet, for fixed and variable block
# sizes.
make_test_wav --rate 22050 --samples 100001 original.wav
velk -s -S 0.25s -o fixed.velk original.wav
velk -s -S 0.25s -8 -x3 -o variable.velk original.wav
table() { /usr/bin/python3 "$CASE_DIR/seek_table.py" "$@"; }
for stream in fixed variable; do
  echo "$stream: $(table $stream.velk - list | wc -l) points"
  for how in offsets+7 offsets+600 offsets*3 samples+3000 samples+1 swap; do
    table $stream.velk wrong.velk $how
    cmp -s wrong.velk $stream.velk && echo "$how: nothing changed"
    landed=0
    for skip in 1 4095 4608 20000 57344 99999; do
      velk -s -f -d --skip=$skip -o part.wav wrong.velk 2> part.err &&
        cmp -s <(tail -c +$((45 + skip * 4)) original.wav) <(tail -c +45 part.wav) && [ ! -s part.err ] &&
        landed=$((landed + 1)) || { echo "$how, --skip=$skip:"; cat part.err; }
    done
    velk -s -t wrong.velk && echo "$stream, $how: tests clean, $landed cuts exact"
  done
done
rm original.wav fixed.velk variable.velk wrong.velk part.wav part.err
