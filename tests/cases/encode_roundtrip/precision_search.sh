# -p (every coefficient precision from 5 to 15, the one used without it among them) never
# codes a file larger than the same settings without it, and stays lossless: each output
# tests ok and decodes to exactly its input. 16-bit inputs at orders 12 and up are where the
# search used to try nothing. Each row: settings and signal, then what was not so.
for spec in "music 16 2" "music 16 1" "music 8 2" "music 24 2" "sine 8 1" "noise 16 2" "square 16 2" "silence 16 1"; do
  set -- $spec
  make_test_wav --signal "$1" --bits "$2" --channels "$3" --seconds 1 "$1_$2_$3.wav"
done
count=0
for settings in "-3" "-5" "-8" "-8 -b 1152" "-l 16 -b 2304" "--lax -l 32 -b 4096" "-5 -q 15" "-4"; do
  for input in *.wav; do
    velk -s -f $settings -o plain.velk "$input"
    velk -s -f $settings -p -o searched.velk "$input"
    plain=$(stat -c %s plain.velk)
    searched=$(stat -c %s searched.velk)
    [ "$searched" -le "$plain" ] || echo "$settings $input: -p $searched bytes, without $plain"
    velk -s -t searched.velk || echo "$settings $input: -p does not test ok"
    velk -s -d -f -o back.decoded searched.velk && cmp -s back.decoded "$input" || echo "$settings $input: -p does not decode to its input"
    count=$((count + 1))
  done
done
echo "$count encodings compared"
