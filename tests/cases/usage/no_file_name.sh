# No file name: standard input is read as "-" when it is not a terminal (a file or a pipe),
# the output going to standard output; at a terminal the short usage is printed instead and
# nothing is read. Each row: the form, the status, the output's size and what it decodes to.
make_test_wav --samples 5000 in.wav
velk -s -o in.velk in.wav
velk -s < in.wav > redirected.velk; echo "velk < in.wav > redirected.velk: status $?"
cat in.wav | velk -s > piped.velk; echo "cat in.wav | velk > piped.velk: status $?"
for stream in redirected.velk piped.velk; do
  velk -s -d -c "$stream" | cmp - in.wav && echo "$stream decodes to in.wav"
done
velk -s -d < in.velk > decoded.wav; echo "velk -d < in.velk > decoded.wav: status $?"
cmp decoded.wav in.wav && echo "decoded.wav is in.wav"
velk -s -t < in.velk; echo "velk -t < in.velk: status $?"
velk -s < /dev/null; echo "velk < /dev/null: status $?"
on_terminal stdin velk > usage.txt; echo "at a terminal: status $?, $(grep -c "This is the short help" usage.txt) short usage"
ls
