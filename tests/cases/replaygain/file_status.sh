# The output takes the input's permissions and times, as without --replay-gain: the album tags
# written after that still reach a read-only file, which is read-only again afterwards, and
# the times stay the input's.
source "$CASE_DIR/replaygain.inc"
album_inputs
chmod 444 a.wav
touch -d @1000000000 a.wav
velk -s --replay-gain a.wav c.wav; echo "status $?"
stat -c '%n: mode %a, modified %Y' a.velk
echo "a.velk: $(blocks blocks a.velk | grep -c REPLAYGAIN_) tags"
