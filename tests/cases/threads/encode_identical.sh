# Encoding gives the same bytes at -j1, -j2, -j7 and the default thread count, for every preset
# and the settings that carry something from frame to frame or file to file: the adaptive
# stereo choice (-M, on a signal that makes it switch often), verify, extra effort, seek points,
# --skip/--until, a cue sheet, ReplayGain tags, sector alignment over several files, and Ogg.
# Each row: a name and the options, used on four files (two stereo, one 6-channel 24-bit, one
# shorter than a block); every output is checked against the -j1 one, which must decode to the
# input. Ogg streams get a fixed serial number (by default it is drawn at random).
python3 "$CASE_DIR/encode_switching.py" in.wav 4.2
make_test_wav --channels 6 --bits 24 --seconds 1.3 six.wav
make_test_wav --samples 30001 --seed 2 b.wav
make_test_wav --samples 700 --seed 3 c.wav
printf '%s\n' 'FILE "in.wav" WAVE' 'TRACK 01 AUDIO' 'INDEX 01 00:00:00' 'TRACK 02 AUDIO' 'INDEX 01 00:02:00' > sheet.cue
while read -r name options; do
  sums=""
  for threads in -j1 -j2 -j7 ""; do
    rm -rf out && mkdir out
    # shellcheck disable=SC2086
    velk -s $threads $options --output-prefix=out/ in.wav six.wav b.wav c.wav 2>/dev/null ||
      echo "$name $threads: status $?"
    sums="$sums$(cd out && sha256sum -- * | sha256sum)"$'\n'
    if [ "$threads" = -j1 ]; then
      velk -s -t out/* || echo "$name: does not decode"
    fi
  done
  [ "$(sort -u <<<"${sums%$'\n'}" | wc -l)" -eq 1 ] && echo "$name: identical" || echo "$name: DIFFERENT"
done <<'ROWS'
preset-0 -0
preset-1 -1
preset-2 -2
preset-3 -3
preset-4 -4
preset-5 -5
preset-6 -6
preset-7 -7
preset-8 -8
exhaustive -5 -e
precision-search -8 -p
adaptive-mid-side -8 -M
adaptive-short-blocks -M -b 192
mid-side -5 -m
verify -5 -V
verify-adaptive -1 -V
extra-effort-1 -8 -x 1
extra-effort-2-adaptive -1 -x 2
extra-effort-3-verify -5 -x 3 -V
extra-effort-6 -3 -x 6
seek-points -5 -S 10 -S 1x
skip-until -5 --skip=123 --until=-100
ogg -5 --ogg --serial-number=7
ogg-adaptive-verify -1 --ogg --serial-number=7 -V
lax -5 --lax -b 16384 -l 32
ROWS
# A cue sheet, ReplayGain (stereo at one rate) and sector alignment take particular inputs.
for threads in -j1 -j2 -j7 ""; do
  rm -rf gain && mkdir gain
  velk -s $threads -1 --replay-gain --output-prefix=gain/ in.wav b.wav c.wav || echo "replay-gain $threads: status $?"
  (cd gain && sha256sum -- *) > gain$threads.sums
  velk -s -f $threads --cuesheet=sheet.cue -o cue$threads.velk in.wav || echo "cue sheet $threads: status $?"
  rm -rf sector && mkdir sector
  velk -s $threads --sector-align --output-prefix=sector/ in.wav b.wav c.wav 2>/dev/null ||
    echo "sector $threads: status $?"
  (cd sector && sha256sum -- *) > sector$threads.sums
done
cmp gain-j1.sums gain-j2.sums && cmp gain-j1.sums gain-j7.sums && cmp gain-j1.sums gain.sums &&
  echo "replay-gain: identical"
cmp cue-j1.velk cue-j2.velk && cmp cue-j1.velk cue-j7.velk && cmp cue-j1.velk cue.velk && echo "cue sheet: identical"
cmp sector-j1.sums sector-j2.sums && cmp sector-j1.sums sector-j7.sums && cmp sector-j1.sums sector.sums &&
  echo "sector alignment: identical"
