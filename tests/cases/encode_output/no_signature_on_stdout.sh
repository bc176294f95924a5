# A stream written to standard output cannot get its MD5 signature written back into its
# header: encoding warns that it has none, and -t says that there was none to check (and
# still tests the frames). A named output gets its signature and neither warning. Each row:
# the form, its status and messages, then what -t says of the stream.
make_test_wav --samples 5000 x.wav
row() {
  local stream=$1; shift
  echo "== $*"
  eval "$@" 2>&1
  echo "status $?"
  velk -t "$stream" 2>&1 | tail -n +6
}
row piped.velk "cat x.wav | velk -s - > piped.velk"
row redirected.velk "velk -s - < x.wav > redirected.velk"
row stdout.velk "velk -s -c x.wav > stdout.velk"
row named.velk "velk -s -o named.velk x.wav"
echo "== velk -s -c x.wav | velk -s -t -"
velk -s -c x.wav 2> /dev/null | velk -s -t - 2>&1; echo "status $?"
velk -s -t piped.velk 2> /dev/null; echo "velk -s -t piped.velk: status $?"
printf '\x55' | dd of=piped.velk bs=1 seek=4200 conv=notrunc 2>/dev/null
velk -s -t piped.velk > /dev/null 2>&1; echo "damaged frame without a signature: status $?"
