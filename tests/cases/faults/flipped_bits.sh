# Flipped bits. One stream with 50 of them spread over its frames: testing and decoding fail
# at the first damaged frame, leave no output and keep the input; with -F whatever can be
# decoded is written (frames whose header is lost are missing), the MD5 mismatch is a warning
# and the input is kept, even with --delete-input-file. Then 50 streams with one flipped bit each, anywhere in the
# file: each either fails, leaving nothing, or gives exactly the original audio, or gives
# different audio with a warning and keeps its input. None gives different audio in silence.
source "$CASE_DIR/faults.inc"
inputs
velk -s -d -o original.wav a.velk
offsets=$(frame_offsets a.velk)
first=${offsets%%$'\n'*}
size=$(stat -c %s a.velk)
cp a.velk damaged.velk
for i in $(seq 0 49); do
  flip damaged.velk $((first + (size - first) * i / 50 + 7)) $((i % 8))
done
velk -s -t damaged.velk 2> messages; echo "test: status $?"; head -n 1 messages
velk -s -d --delete-input-file damaged.velk 2> messages; echo "decode: status $?"; head -n 1 messages
ls damaged.*
velk -s -F -t damaged.velk 2> messages; echo "-F test: status $?"; tail -n 1 messages
velk -s -F -d --delete-input-file damaged.velk 2> messages; echo "-F decode: status $?"; tail -n 1 messages
[ "$(stat -c %s damaged.wav)" -le "$(stat -c %s original.wav)" ] && echo "-F decode: no longer than the original"
cmp -s damaged.wav original.wav || echo "-F decode: the audio differs"
ls damaged.velk
rm damaged.* messages

bad=0
for i in $(seq 0 49); do
  # Twelve in the marker and the first blocks, the rest spread over the frames.
  offset=$((i < 12 ? 4 + i * 7 : first + (size - first) * (i - 12) / 38 + i % 5)) bit=$(((i * 3) % 8))
  cp a.velk one.velk
  flip one.velk $offset $bit
  sum=$(sha256sum < one.velk)
  velk -s -d --delete-input-file one.velk 2> one.err; status=$?
  if [ $status -ne 0 ]; then
    { [ -e one.wav ] || [ "$(sha256sum < one.velk)" != "$sum" ] || [ ! -s one.err ]; } \
      && { echo "bit $bit of byte $offset: failed but left output, changed the input or said nothing"; bad=1; }
  elif ! cmp -s one.wav original.wav; then
    { [ -e one.velk ] && grep -q WARNING one.err; } \
      || { echo "bit $bit of byte $offset: other audio, but no warning or the input gone"; bad=1; }
  fi
  rm -f one.velk one.wav one.err
done
[ $bad -eq 0 ] && echo "50 single flips: no failure left anything, no other audio came in silence"
rm original.wav
intact
left
