# -x takes a whole number from 0 to 6 and nothing else; each bad value is a usage error.
for value in 7 -1 x 3x "" 10; do
  velk -x "$value" a.wav
  echo "status $?"
done
velk --extra=9 a.wav
echo "status $?"
