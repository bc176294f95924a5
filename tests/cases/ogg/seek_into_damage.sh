# A page missing or damaged costs the frames on it; a frame damaged in a page whose checksum was
# made right again is delivered as its own checks leave it. A decode that seeks into the damage
# (--skip inside the samples lost or changed) reports what a plain decode of the whole stream
# reports: the same messages and status, no output left. With -F it reports the same errors and goes on where the plain
# decode goes on, writing what that decode writes from there. A seek around the damage, ending
# a frame before it (a decode looks at the frame after its end), is clean.
make_test_wav --samples 40000 --seed 12 a.wav
velk -s -b 1152 --ogg a.wav
audio() { tail -c +45 "$1"; }  # 16-bit stereo: 4 bytes a sample
python3 "$CASE_DIR/ogg_pages.py" drop a.ogg 6 missing.ogg
python3 "$CASE_DIR/ogg_pages.py" flip a.ogg 6 1000 damaged.ogg
python3 "$CASE_DIR/ogg_pages.py" flip a.ogg 6 1000 sealed.ogg seal
for name in missing damaged sealed; do
  velk -s -d -o plain.wav $name.ogg 2> plain.err; plain=$?
  velk -s -F -d -o plainF.wav $name.ogg 2> plainF.err; plainF=$?
  # The -F output departs from the input where the damage begins; it is shorter when frames
  # were lost, and a seek into them lands where the -F output goes on.
  gap=$(( ($(cmp <(audio plainF.wav) <(audio a.wav) | sed 's/.*byte \([0-9]*\),.*/\1/') - 1) / 4 ))
  lost=$(( ($(stat -c %s a.wav) - $(stat -c %s plainF.wav)) / 4 ))
  echo "$name.ogg: status $plain, -F status $plainF, damage from $gap, $lost samples lost"
  for skip in $((gap + 1)) $((gap + 500)); do
    velk -s -d --skip=$skip -o seek.wav $name.ogg 2> seek.err; status=$?
    [ $status -eq $plain ] && cmp -s seek.err plain.err && [ ! -e seek.wav ] ||
      { echo "  skip $skip: status $status, output $(ls seek.wav 2>&1), messages:"; cat seek.err; }
    velk -s -F -d --skip=$skip -o seekF.wav $name.ogg 2> seekF.err; status=$?
    [ $status -eq $plainF ] && [ "$(grep -c 'Got error' seekF.err)" = "$(grep -c 'Got error' plainF.err)" ] &&
      cmp -s <(audio seekF.wav) <(audio plainF.wav | tail -c +$(((lost > 0 ? gap : skip) * 4 + 1))) ||
      { echo "  -F skip $skip: status $status, messages:"; cat seekF.err; }
    rm -f seek.wav seekF.wav
  done
  echo "  the seeks: the same"
  for range in "100 2304" "$((gap - 3000)) $((gap - 1500))" "30000 31000"; do
    read -r skip until <<<"$range"
    velk -s -d --skip=$skip --until=$until -o near.wav $name.ogg 2> near.err &&
      cmp -s <(audio near.wav) <(audio a.wav | tail -c +$((skip * 4 + 1)) | head -c $(((until - skip) * 4))) &&
      [ ! -s near.err ] || { echo "  $skip to $until: not clean"; cat near.err; }
    rm -f near.wav
  done
  echo "  around the damage: clean"
  sed 's/^/  /' plain.err
  rm plain.wav plainF.wav plain.err plainF.err seek.err seekF.err near.err 2> /dev/null
done
ls *.ogg *.wav
