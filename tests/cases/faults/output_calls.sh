# Every call on the output that fails (strace makes that one write, read or seek of the file
# being written fail with EIO), native and Ogg, with and without a seek table: from the first
# write of the header to the rewrite of STREAMINFO and the seek table at the end (the Ogg one
# reads its header pages back), the run either fails and leaves nothing, or (where stdio gets
# over the fault itself: the reads it makes before writing into the middle of a file, and those
# of a seek) writes the very bytes of a clean run. Each row traces a clean run to number the
# calls on the output, then faults each of them; it shows how many ended each way and the
# states the failures named.
source "$CASE_DIR/faults.inc"
source "$CASE_DIR/../edit_safety/edit_safety.inc"
need strace
make_test_wav --seconds 3 a.wav
sha256sum a.wav > .sums

# row NAME OUTPUT VELK-ARGUMENTS...
row() {
  local name=$1 output=$2 syscall n status faults=0 failed=0 same=0
  shift 2
  : > .states
  for syscall in write read lseek; do
    traced -y -o .trace -e trace=$syscall velk -s -j1 "$@" -o "$output" a.wav || echo "$name: the clean run fails"
    mv "$output" .clean
    # Of all the calls of this kind, the numbers of those on the output's temporary file.
    for n in $(grep "^$syscall(" .trace | grep -n "$output\.partial-" | cut -d: -f1); do
      faults=$((faults + 1))
      traced -o /dev/null -e trace=$syscall -e inject=$syscall:error=EIO:when=$n \
        velk -s -j1 "$@" -o "$output" a.wav 2> .stderr
      status=$?
      if [ $status -ne 0 ] && [ "$(ls)" = a.wav ]; then
        failed=$((failed + 1))
        grep 'state = ' .stderr >> .states
      elif [ $status -eq 0 ] && cmp -s "$output" .clean; then
        same=$((same + 1))
      else
        echo "$name: $syscall call $n: status $status, the folder holds $(ls | tr '\n' ' ')"
      fi
      rm -f "$output" ./*.partial-*
    done
  done
  echo "$name: $faults calls faulted, $failed failed and left nothing, $same wrote a clean run's bytes"
  sort -u .states | sed "s/^ */$name: /"
}

row native out.velk
row native-seek-table out.velk -S 1s
row ogg out.oga --ogg --serial-number=7
row ogg-seek-table out.oga --ogg --serial-number=7 -S 1s
intact
