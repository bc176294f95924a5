# One flipped bit inside a frame: -t reports the decoder's error and fails; with -F decoding
# goes on, the damaged frame comes out as silence, everything else as it was, and the MD5
# signature no longer matches.
make_test_wav --samples 10001 --channels 2 original.wav
make_test_velk --blocksize 1152 original.wav in.velk
printf '\x55' | dd of=in.velk bs=1 seek=9000 conv=notrunc 2>/dev/null
velk -s -t in.velk
echo "status $?"
velk -s -F -t in.velk
echo "status $?"
velk -s -F -d in.velk
echo "status $?"
first=$(cmp original.wav in.wav | sed 's/.*byte \([0-9]*\),.*/\1/')
frame=$(((first - 45) / 4608)); start=$((44 + frame * 4608))
echo "frame $frame lost"
cmp -n $start original.wav in.wav && echo "before it: same"
cmp -i $((start + 4608)) original.wav in.wav && echo "after it: same"
echo "non-zero bytes in it: $(tail -c +$((start + 1)) in.wav | head -c 4608 | tr -d '\000' | wc -c)"
