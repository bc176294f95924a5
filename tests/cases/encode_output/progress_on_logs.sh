# Progress lines only on a terminal: with standard error in a file (a log) there is no
# carriage return and no "% complete", only the closing line of each file. On a terminal,
# every other message starts a line of its own, never glued to the progress line before it.
make_test_wav --seconds 10 a.wav
velk -b 1152 a.wav 2> encode.log; echo "encode: status $?"
velk -t a.velk 2> test.log; echo "test: status $?"
velk -d -o b.wav a.velk 2> decode.log; echo "decode: status $?"
for log in encode.log test.log decode.log; do
  echo "$log: $(tr -cd '\r' < $log | wc -c) carriage returns, $(grep -c 'complete' $log) progress lines"
  tail -n 1 $log | sed 's/wrote [0-9]* bytes, ratio=[0-9.]*/wrote N bytes, ratio=R/'
done
# One damaged frame near the end, tested at a terminal with -F.
printf '\x55' | dd of=a.velk bs=1 seek=$(($(stat -c %s a.velk) - 20000)) conv=notrunc 2>/dev/null
on_terminal stderr velk -F -t a.velk 2> terminal.log; echo "damaged, at a terminal: status $?"
echo "$(tr '\r' '\n' < terminal.log | grep -c 'testing, [0-9]*% complete$') progress lines"
# Lines as the terminal shows them: a message after a progress line begins on the next one.
tr -d '\r' < terminal.log | grep -e '\*\*\*' -e 'MD5' | sed 's/^.*complete\(a.velk:.*\)$/GLUED: \1/'
