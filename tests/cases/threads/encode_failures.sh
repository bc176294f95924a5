# Encoding that fails ends the same way at every thread count: the same messages, status and
# leftovers. Rows: a disk that fills up while the frames are written (a file size limit stands in
# for it), with and without verify; /dev/full; input that ends before its header says, known
# from the file's size or only at its end (a pipe), and either with a disk that fills first (the
# write failure is reported, as with one thread, and nothing of the input after it); a damaged
# VELK stream re-encoded, alone and with a disk that fills before the damage; and an
# interrupt (SIGTERM: a job started in the background ignores SIGINT) while the frames are
# coded, which removes the partial output. Each row runs at -j1, whose messages and status are
# shown, then at -j2, -j7 and the default, which must match them.
make_test_wav --seconds 6 --signal noise a.wav
make_test_wav --seconds 1 short.wav
# The header of a 6-second file over 1 second of audio.
{ head -c 44 a.wav; tail -c +45 short.wav; } > cut.wav
# A stream with one byte flipped a little after where the filling disk stops the writing.
velk -s -j1 -o damaged.velk a.wav
size=$(stat -c %s damaged.velk)
byte=$(od -An -tu1 -j $((size * 3 / 10)) -N1 damaged.velk | tr -d ' ')
printf "\\x$(printf %02x $((byte ^ 16)))" | dd of=damaged.velk bs=1 seek=$((size * 3 / 10)) conv=notrunc status=none
trap '' XFSZ
run() {  # THREADS ROW
  rm -f ./out.velk*
  case $2 in
    filling-disk) (ulimit -f 200; velk -s $1 -o out.velk a.wav) ;;
    full-device) velk -s -f $1 -o /dev/full a.wav ;;
    short-input) velk -s $1 -o out.velk cut.wav ;;
    short-input-filling-disk) (ulimit -f 60; velk -s $1 -o out.velk cut.wav) ;;
    verify-filling-disk) (ulimit -f 200; velk -s -V -8 $1 -o out.velk a.wav) ;;
    damaged-input) velk -s $1 -o out.velk damaged.velk ;;
    damaged-input-filling-disk) (ulimit -f 200; velk -s $1 -o out.velk damaged.velk) ;;
    piped-short-input) cat cut.wav | velk -s $1 -o out.velk - ;;
    piped-short-input-filling-disk) cat cut.wav | (ulimit -f 60; velk -s $1 -o out.velk -) ;;
    interrupt)
      rm -f pipe && mkfifo pipe
      velk -s $1 -o out.velk - < pipe &
      local pid=$! waited=0
      exec 3> pipe
      head -c 600000 a.wav >&3
      # Once the partial output exists the frames are being coded.
      while [ -z "$(ls out.velk.partial-* 2>/dev/null)" ] && [ $waited -lt 100 ]; do
        sleep 0.05
        waited=$((waited + 1))
      done
      kill -TERM $pid
      exec 3>&-
      wait $pid ;;
  esac
  echo "status $?; left: $(ls ./out.velk* 2>/dev/null | tr '\n' ' ')"
}
for row in filling-disk full-device short-input short-input-filling-disk verify-filling-disk piped-short-input \
  piped-short-input-filling-disk damaged-input damaged-input-filling-disk interrupt; do
  run -j1 $row > expected.out 2> expected.err
  echo "== $row"
  cat expected.out expected.err
  for threads in -j2 -j7 ""; do
    run "$threads" $row > got.out 2> got.err
    cmp -s expected.out got.out && cmp -s expected.err got.err || {
      echo "$row ${threads:-default}: DIFFERENT"
      diff expected.err got.err
      diff expected.out got.out
    }
  done
done
