# A signal while files run at once removes every output being written, not only the last one
# named, and velk ends with the signal's usual status. The inputs are pipes fed slowly, with a
# WAVE header that announces ten minutes.
set -m  # background jobs would otherwise start with SIGINT ignored
exec 3>&2 2>/dev/null  # the shell's notes on ended jobs, with their process numbers
make_test_wav --seconds 600 - | head -c 44 > header
slow_wave() { cat header && while :; do head -c 65536 /dev/urandom || return; sleep 0.02; done; }
wait_for_output() {
  for _ in $(seq 1000); do
    compgen -G "$1.partial-*" > /dev/null && return 0
    sleep 0.01
  done
  echo "no output appeared for $1"
}
for signal in INT TERM HUP; do
  mkfifo one.wav two.wav
  velk -s -j4 one.wav two.wav &
  velk_job=$!
  slow_wave > one.wav &
  slow_wave > two.wav &
  wait_for_output one.velk
  wait_for_output two.velk
  kill -s "$signal" $velk_job
  wait $velk_job; echo "SIG$signal: status $?, left: $(ls | tr '\n' ' ')"
  wait  # the writers end on the closed pipes
  rm -f one.wav two.wav
done
exec 2>&3
