# Every long option the explanation names is one velk takes: none is unrecognized. The
# introduction sends raw input to the real format options.
named=$(velk -H | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
echo "$(echo "$named" | wc -l) long options named"
for option in $named --fr; do  # --fr, which is none, shows that the check can fail
  velk -s "$option" --version > /dev/null 2> err.txt
  if grep -q 'unrecognized option' err.txt; then echo "not an option: $option"; fi
done
velk -H | sed -n '/^velk checks for/,/^$/p'
velk -H | grep -c -e 'basic usage a list' -e minimun -e "'-fr'" -e ' -f[bclprs] '
# --compression-level=N is -N: the same settings line for every level.
make_test_wav --samples 100 x.wav
for level in 0 1 2 3 4 5 6 7 8; do
  a=$(velk --compression-level=$level -o a.velk x.wav 2>&1 | grep '^options:')
  b=$(velk -$level -o b.velk x.wav 2>&1 | grep '^options:')
  [ "$a" = "$b" ] && cmp -s a.velk b.velk && echo "--compression-level=$level is -$level: $a"
  rm -f a.velk b.velk
done
for value in 9 10 x ""; do
  velk -s "--compression-level=$value" x.wav 2>&1 | head -1
done
# The negative options are listed alike in the short help and the explanation.
diff <(velk -h | sed -n '/^negative options:/,$p') <(velk -H | sed -n '/^negative options:/,$p') && echo "negative options listed alike"
