# A file that a program taking no lock (touch) changes during an edit is not written: the run
# is held just after it read the file (strace delays the close of what it read) while the file
# is touched, and then finds the file not as it read it.
source "$CASE_DIR/edit_safety.inc"
need strace
make_test_wav --samples 4000 a.wav
velk -s -b 1152 -T ARTIST=old -o base.velk a.wav
cp base.velk t.velk
traced -o .trace -e trace=flock,close velk-tag -s ARTIST=first t.velk
read_close=$(awk '/^close\(/ { n++; if (locked) { print n; exit } } /^flock\(/ { locked = 1 }' .trace)
cp base.velk t.velk
traced -o /dev/null -e inject=close:delay_exit=600000:when=$read_close velk-tag -s ARTIST=second t.velk &
editor=$!
# Its lock shows in /proc/locks (trying to take it would make the run wait and try again).
inode=$(stat -c %i t.velk)
for ((tries = 0; tries < 1000; tries++)); do grep -q ":$inode 0 EOF\$" /proc/locks && break; sleep 0.01; done
sleep 0.2
touch -d '2001-02-03 04:05:06' t.velk
sums t.velk
wait $editor; echo "status $?"
intact
velk-tag t.velk
ls
