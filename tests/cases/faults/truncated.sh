# A stream cut short: at every frame boundary (where each frame before the cut still decodes
# cleanly), in the middle of every frame header, and inside the metadata and its headers.
# Testing and decoding fail with the reason; no partial output stays and the input is kept,
# with --delete-input-file too; a cut inside a frame is named as the end of the stream, not
# only by the decoder's state. With -F the frames that are there are decoded, with a warning,
# and the input is kept all the same; a cut inside a frame keeps every frame before it, with
# a header that says how much was written.
# A WAVE input cut inside its header fails the same way; one cut inside its sound data is
# encoded as far as it goes, and kept.
source "$CASE_DIR/faults.inc"
inputs
offsets=$(frame_offsets a.velk)
# In the marker, in the STREAMINFO block header, in its contents, in the last block.
cuts="2 6 20 $((${offsets%%$'\n'*} - 3))"
for offset in $offsets; do
  [ "$offset" = "$(tail -n 1 <<<"$offsets")" ] && break  # the whole stream
  cuts="$cuts $offset $((offset + 2))"
done
for cut in $cuts; do
  head -c "$cut" a.velk > cut.velk
  sum=$(sha256sum < cut.velk)
  velk -s -t cut.velk 2> test.err; test_status=$?
  velk -s -d --delete-input-file cut.velk 2> decode.err; decode_status=$?
  kept=$([ "$(sha256sum < cut.velk)" = "$sum" ] && echo kept || echo CHANGED)
  output=$([ -e cut.wav ] && echo "OUTPUT LEFT" || echo "no output")
  cmp -s test.err decode.err || echo "cut at $cut: test and decode differ: $(cat test.err decode.err)"
  echo "cut at $cut: test $test_status, decode $decode_status, $output, input $kept"
  sed '/^$/d; s/^/  /' decode.err
  rm -f cut.wav
done
# With -F, cut after two frames: they come out, with a warning, and the input stays.
head -c "$(sed -n 3p <<<"$offsets")" a.velk > cut.velk
velk -s -F -d --delete-input-file cut.velk; echo "-F: status $?, $(($(stat -c %s cut.wav) - 44)) bytes of audio"
ls cut.velk > /dev/null && echo "cut.velk kept"
rm cut.wav
head -c "$(($(sed -n 3p <<<"$offsets") + 100))" a.velk > cut.velk
velk -s -F -t cut.velk; echo "-F -t, cut inside a frame: status $?"
velk -s -F -d --delete-input-file cut.velk; echo "-F, cut inside a frame: status $?"
ls cut.*
data_size=$(od -An -tu4 -j 40 -N 4 cut.wav | tr -d ' ')
echo "data size field $data_size, $(($(stat -c %s cut.wav) - 44)) bytes after the header"
tail -c +45 cut.wav | cmp -s - <(head -c "$((44 + data_size))" a.wav | tail -c +45) \
  && echo "the frames before the cut decode as they were"
rm cut.wav cut.velk test.err decode.err
head -c 30 a.wav > cut.wav
velk -s --delete-input-file cut.wav; echo "WAVE cut in its header: status $?"
ls cut.*
rm cut.wav
# Cut inside its sound data: what is there is encoded, with a warning, but the input stays.
head -c 20044 a.wav > cut.wav
velk -s --delete-input-file cut.wav; echo "WAVE cut in its data: status $?"
ls cut.*
velk -s -d -c cut.velk | tail -c +45 | cmp -s - <(tail -c +45 cut.wav) && echo "what was there decodes as it was"
rm cut.wav cut.velk
intact
left
