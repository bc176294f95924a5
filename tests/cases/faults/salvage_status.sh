# -F decodes through damage and keeps the output, but never as a clean decode: a closing line
# counts the damaged frames and the samples lost or replaced by silence, and the exit status
# is 1 whenever anything was damaged (an MD5 mismatch alone included), for -t as for -d, at
# one thread and with frames decoded ahead. The samples the line counts as lost are the ones
# the output lacks. An undamaged stream decoded with -F still succeeds.
source "$CASE_DIR/faults.inc"
inputs
offsets=$(frame_offsets a.velk)
frame() { sed -n "$(($1 + 1))p" <<<"$offsets"; }  # frame N's offset (from 0)
samples() { echo $((($(stat -c %s "$1") - 44) / 4)); }
make() {  # make NAME: a.velk damaged as NAME says, into NAME.velk
  cp a.velk "$1.velk"
  case $1 in
    crc) flip crc.velk $(($(frame 3) - 1)) 3 ;;  # a CRC-16 mismatch: frame 2 is silence
    header) flip header.velk $(($(frame 3) + 1)) 6 ;;  # frame 3's sync is lost with it
    two_lost) flip two_lost.velk $(($(frame 1) + 1)) 6; flip two_lost.velk $(($(frame 3) + 1)) 6 ;;
    mixed) flip mixed.velk $(($(frame 1) + 900)) 0; flip mixed.velk $(($(frame 3) + 1)) 6 ;;
    cut) head -c $(($(frame 4) + 100)) a.velk > cut.velk ;;  # inside the last frame
    signature) flip signature.velk 30 0 ;;  # the stored MD5 signature alone
    clean) ;;
  esac
}
for name in clean crc header two_lost mixed cut signature; do
  make $name
  for threads in 1 4; do
    velk -s -F -j$threads -t $name.velk 2> test.$threads; echo "status $?" >> test.$threads
    velk -s -F -f -j$threads -d $name.velk 2> decode.$threads; echo "status $?" >> decode.$threads
    [ -e $name.wav ] && echo "output kept: $(samples $name.wav) samples" >> decode.$threads
  done
  cmp -s test.1 test.4 && cmp -s decode.1 decode.4 && same="the same at -j4" || same="-j4 DIFFERS"
  echo "== $name ($same)"
  echo "  -t: $(tail -n 2 test.1 | tr '\n' '|')"
  echo "  -d: $(tail -n 3 decode.1 | tr '\n' '|')"
  echo "  the output lacks $((10000 - $(samples $name.wav))) samples"
  [ $name = crc ] && echo "  frame 2 of the output: $(tail -c +$((44 + 2 * 9216 + 1)) crc.wav | head -c 9216 | tr -d '\000' | wc -c) non-zero bytes"
  rm -f $name.velk $name.wav test.* decode.*
done
intact
left
