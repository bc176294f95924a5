# --gain over an album already encoded: every file gets the tags the encoder's --replay-gain
# gives it (the same values, checked too against the tests' reference analysis of the PCM),
# written into the padding in place; --no-gain takes them out again. The encoder's rules hold:
# a file that cannot be measured fails, the others get their title tags only, with the
# warning; a file of more than two channels, or of another rate than the rest, is refused.
source "$CASE_DIR/../replaygain/replaygain.inc"  # album_inputs
source "$CASE_DIR/tag.inc"
pcm_check() { /usr/bin/python3 "$CASE_DIR/../replaygain/pcm_check.py" "$@"; }
album_inputs
mkdir encoded
velk -s --replay-gain --output-prefix=encoded/ a.wav b.wav c.wav
velk -s a.wav b.wav c.wav
keep a.velk b.velk c.velk
for f in a b c; do stamp $f.velk; done
velk-tag --gain a.velk b.velk c.velk; echo "status $?"
for f in a b c; do
  velk-tag $f.velk | cmp - <(velk-tag encoded/$f.velk) && echo "$f.velk: the encoder's tags, written $(written $f.velk)"
done
unchanged a.velk b.velk c.velk
pcm_check tags a.wav:a.velk b.wav:b.velk c.wav:c.velk
velk-tag a.velk
echo "-- measured again, the tags are replaced, not added"
velk-tag -a ARTIST=Someone --gain a.velk b.velk c.velk && velk-tag a.velk
echo "-- --no-gain"
velk-tag --no-gain a.velk b.velk c.velk && velk-tag a.velk b.velk c.velk
unchanged a.velk b.velk c.velk
echo "-- a damaged file: no album tags anywhere, title tags in the others"
cp c.velk damaged.velk
printf '\x55\x55\x55\x55' | dd of=damaged.velk bs=1 seek=$(( $(stat -c %s damaged.velk) - 300 )) conv=notrunc status=none
sums damaged.velk
velk-tag --gain a.velk damaged.velk b.velk; echo "status $?"
velk-tag a.velk damaged.velk b.velk
intact
echo "-- refused formats"
make_test_wav --samples 4410 --channels 3 three.wav && velk -s three.wav
make_test_wav --samples 4800 --rate 48000 other.wav && velk -s other.wav
make_test_wav --samples 9600 --rate 96000 fast.wav && velk -s fast.wav
sums three.velk other.velk fast.velk a.velk
velk-tag --gain three.velk; echo "three channels: status $?"
velk-tag --gain a.velk other.velk; echo "two rates: status $?"
velk-tag --gain fast.velk; echo "96000 Hz: status $?"
intact
