# --skip and --until in samples and as times encode exactly that part of the input.
make_test_wav --samples 100000 in.wav
velk -s in.wav && velk -s -d --force-raw-format --endian=little --sign=signed -o all.raw in.velk
part() {  # from-sample count
  tail -c +$(($1 * 4 + 1)) all.raw | head -c $(($2 * 4)) > expected.raw
}
check() {  # label from count, then velk's options
  local label=$1 from=$2 count=$3; shift 3
  velk -s -f "$@" -o part.velk in.wav && velk -s -t part.velk &&
    velk -s -f -d --force-raw-format --endian=little --sign=signed -o part.raw part.velk &&
    part $from $count && cmp expected.raw part.raw && echo "$label: same"
}
check "samples" 100 50 --skip=100 --until=+50
check "until from the end" 99000 900 --skip=99000 --until=-100
check "times" 22050 33075 --skip=0:00.5 --until=0:01.25
check "skip alone" 1 99999 --skip=1
