# Every extra effort level verifies and decodes to the input; -x 0 writes the bytes of no -x
# at every level; a variable-blocksize stream decodes any range and seeks by its seek points.
make_test_wav --samples 30000 in.wav
for level in 1 2 3 4 5 6; do
  velk -s -f -8 -V -x $level -o x$level.velk in.wav && velk -s -t x$level.velk &&
    velk -s -f -d -o x$level.wav x$level.velk && cmp in.wav x$level.wav && echo "-x $level: same"
done
for preset in 0 1 2 3 4 5 6 7 8; do
  velk -s -f -$preset -o plain.velk in.wav && velk -s -f -$preset --extra=0 -o zero.velk in.wav &&
    cmp plain.velk zero.velk || echo "-$preset -x 0 differs"
done
make_test_wav --samples 200000 --signal noise long.wav
velk -s -f -3 -x 3 -S 4x -o long.velk long.wav
velk -s -d --force-raw-format --endian=little --sign=signed -o all.raw long.velk
check() {  # from count, then velk's options
  local from=$1 count=$2; shift 2
  velk -s -f -d --force-raw-format --endian=little --sign=signed "$@" -o part.raw long.velk &&
    tail -c +$((from * 4 + 1)) all.raw | head -c $((count * 4)) | cmp - part.raw && echo "$*: same"
}
check 100 50 --skip=100 --until=+50
check 160001 1000 --skip=160001 --until=+1000
check 199000 1000 --skip=199000
check 0 4608 --until=4608
