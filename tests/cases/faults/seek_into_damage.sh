# One bit flipped at every kind of place in frame 3 (samples 4608 to 6911): its sync, its
# header, its CRC-8, its first subframe, its audio, its CRC-16. A decode that seeks into that
# frame (--skip at its first sample, inside it, at its last sample, --until its end) reports
# exactly what a plain decode of the whole stream reports: the same messages and status, no
# output left and the input kept, with --delete-input-file too. With -F it prints the same error
# lines and goes on as the plain decode goes on, writing what that decode writes there, and
# the input stays. A seek into the frames around it is clean.
source "$CASE_DIR/faults.inc"
inputs
offsets=$(frame_offsets a.velk)
start=$(sed -n 3p <<<"$offsets") size=$(($(sed -n 4p <<<"$offsets") - $(sed -n 3p <<<"$offsets")))
errors() { grep -o 'STATUS_[A-Z_]*' "$1" | sed 's/STATUS_//' | tr '\n' ' '; }
audio() { tail -c +45 "$1"; }  # 16-bit stereo: 4 bytes a sample
for damage in "sync:0:0" "header:2:7" "CRC-8:5:3" "subframe:6:7" "audio:$((size / 2)):4" "CRC-16:$((size - 1)):0"; do
  IFS=: read -r name offset bit <<<"$damage"
  cp a.velk d.velk
  flip d.velk $((start + offset)) "$bit"
  velk -s -d -o plain.wav d.velk 2> plain.err; plain=$?
  velk -s -F -d -o plainF.wav d.velk 2> plainF.err; plainF=$?
  # Where the frame after the damage begins in the -F output: at 4608 when frame 3 is lost.
  lost=$(( ($(stat -c %s a.wav) - $(stat -c %s plainF.wav)) / 4 ))
  echo "$name: status $plain, $(errors plain.err)(-F: status $plainF, frame 3 $([ $lost -eq 0 ] && echo delivered || echo lost))"
  for skip in 4608 5000 6911; do
    sum=$(sha256sum < d.velk)
    velk -s -d --skip=$skip --until=6912 --delete-input-file -o seek.wav d.velk 2> seek.err; status=$?
    [ $status -eq $plain ] && cmp -s seek.err plain.err && [ ! -e seek.wav ] && [ "$(sha256sum < d.velk)" = "$sum" ] ||
      { echo "  skip $skip: status $status, output $(ls seek.wav 2>&1), messages:"; cat seek.err; }
    velk -s -F -d --skip=$skip --until=6912 --delete-input-file -o seekF.wav d.velk 2> seekF.err; status=$?
    from=$((lost > 0 ? 4608 : skip))
    [ $status -eq $plainF ] && [ "$(errors seekF.err)" = "$(errors plainF.err)" ] && [ -e d.velk ] &&
      cmp -s <(audio seekF.wav) <(audio plainF.wav | tail -c +$((from * 4 + 1)) | head -c $(((6912 - skip) * 4))) ||
      { echo "  -F skip $skip: status $status, messages:"; cat seekF.err; }
    rm -f seek.wav seekF.wav
  done
  echo "  the seeks: the same"
  for range in "100 2304" "6912 9216" "9000 10000"; do
    read -r skip until <<<"$range"
    velk -s -d --skip=$skip --until=$until -o near.wav d.velk 2> near.err &&
      cmp -s <(audio near.wav) <(audio a.wav | tail -c +$((skip * 4 + 1)) | head -c $(((until - skip) * 4))) &&
      [ ! -s near.err ] || { echo "  $skip to $until: not clean"; cat near.err; }
    rm -f near.wav
  done
  rm d.velk plain.err plainF.err seek.err seekF.err near.err plain.wav plainF.wav 2> /dev/null
done
echo "the frames around: clean"
intact
left
