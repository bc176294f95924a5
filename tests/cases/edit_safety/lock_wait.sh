# Another editor's lock on the file (flock): a run waits for it and then edits the file as that
# one left it; a lock held beyond the wait (two seconds) fails the run clearly, with the file as
# it was.
source "$CASE_DIR/edit_safety.inc"
need flock
make_test_wav --samples 4000 a.wav
velk -s -b 1152 -T ARTIST=old -o t.velk a.wav

# hold SECONDS: holds the lock of t.velk in the background from when this returns, in a
# subshell, for as long as its sleep (which has not the file open) lasts.
hold() {
  rm -f .held
  (flock 9 && { sleep "$1" 9<&- & echo $! > .sleeper; touch .held; wait; }) 9< t.velk &
  holder=$!
  while [ ! -e .held ]; do sleep 0.01; done
}

echo "-- a lock let go within the wait"
hold 0.3
velk-tag -s ARTIST=waited t.velk; echo "status $?"
wait $holder
velk-tag t.velk

echo "-- a lock held beyond the wait"
hold 10
sums t.velk
velk-tag -s ARTIST=refused t.velk; echo "status $?"
kill "$(cat .sleeper)"; wait $holder
intact
