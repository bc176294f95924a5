# --delete-input-file removes the input only while its name still leads to the file that was
# read. Here the input is a FIFO, so that velk is still reading when another file is saved
# under its name: what is written into the FIFO is more than a pipe holds, so the writing ends
# only once velk has opened it and read; velk ends only once the FIFO is closed after the swap.
make_test_wav --seconds 2 --signal noise a.wav
velk -s -o a.velk a.wav
echo "saved meanwhile" > new

# feed MODE INPUT SOURCE [SWAP]: velk reads INPUT, a FIFO fed with SOURCE; SWAP moves `new`
# over the name while it reads.
feed() {
  local mode=$1 input=$2 source=$3 swap=${4:-} pid status
  rm -f "$input" out.*
  mkfifo "$input"
  exec 3<>"$input"
  # shellcheck disable=SC2086
  velk -s -f $mode --delete-input-file -o out.$([ "$mode" = -d ] && echo wav || echo velk) "$input" 3>&- &
  pid=$!
  timeout 60 cat "$source" >&3  # should velk fail early, the row shows it instead of hanging
  [ -n "$swap" ] && cp new "$input.tmp" && mv "$input.tmp" "$input"
  exec 3>&-
  wait $pid
  status=$?
  echo "velk ${mode:+$mode }$input${swap:+ (saved over meanwhile)}: status $status, $input: $(
    [ -p "$input" ] && echo "the FIFO" || { [ -e "$input" ] && cat "$input" || echo gone; })"
}
feed "" x.wav a.wav swap
feed "" x.wav a.wav
feed -d x.velk a.velk swap
feed -d x.velk a.velk
cmp -s out.wav a.wav && echo "the decoded FIFO is a.wav"
