# SIGINT, SIGTERM or SIGHUP during an encode or a decode: the output being written is
# removed (nothing that looks like a finished file stays) and velk ends with the signal's
# usual status. The inputs come from endless, slow pipes so that velk is still running when
# the signal arrives. A SIGINT that velk was started with ignored stays ignored.
set -m  # background jobs would otherwise start with SIGINT ignored
exec 3>&2 2>/dev/null  # the shell's notes on ended jobs, with their process numbers
raw=(--force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100)
left() { local files; files=$(ls); echo "${files:-nothing}"; }
slow_noise() { while :; do head -c 65536 /dev/urandom || return; sleep 0.02; done; }

# wait_for_output NAME: until velk has created the file it writes NAME under.
wait_for_output() {
  for _ in $(seq 500); do
    compgen -G "$1.partial-*" > /dev/null && return 0
    sleep 0.01
  done
  echo "no output appeared for $1"
}

for signal in INT TERM HUP; do
  slow_noise | velk -s "${raw[@]}" -o out.velk - &
  wait_for_output out.velk
  kill -s "$signal" %%
  wait %%; echo "encode, SIG$signal: status $?, left: $(left)"
  slow_noise | velk -s "${raw[@]}" -c - 2>/dev/null | velk -s -d -o out.wav - &
  wait_for_output out.wav
  kill -s "$signal" %%
  wait %%; echo "decode, SIG$signal: status $?, left: $(left)"
done

# Started with SIGINT ignored: it goes on, and the output is complete.
make_test_wav --seconds 60 a.wav
(trap '' INT; exec velk -s -o a.velk a.wav) &
wait_for_output a.velk
kill -s INT %%
wait %%; echo "SIGINT ignored: status $?"
exec 2>&3
velk -s -t a.velk && echo "a.velk is complete"
