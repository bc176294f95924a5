# A specification with anything but a number followed by a, t, l, L and n0 to n3 is the usage
# error, before any file is touched; "n" takes the digit after it.
for spec in x n4 n aLn -3.5a+ "3 a" "a "; do
  velk -d --apply-replaygain-which-is-not-lossless="$spec" a.velk; echo "\"$spec\": status $?"
done
