# What --keep-foreign-metadata cannot keep exactly is refused with the reason, before any output
# exists: sizes that do not describe the file, a pipe (the chunks after the audio are read
# before encoding), raw input. A regular file on standard input is read like any other.
make="/usr/bin/python3 $CASE_DIR/make_containers.py"
for kind in liar cut riffsize; do
  $make $kind $kind.wav
  velk -s --keep-foreign-metadata -o out.velk $kind.wav
  echo "$kind: status $?$([ -e out.velk ] && echo ', output written')"
  # Without the option the audio is still encoded.
  velk -s -f --totally-silent -o plain.velk $kind.wav; echo "$kind without the option: status $?"
done

$make broadcast in.wav
cat in.wav | velk -s --keep-foreign-metadata -o pipe.velk -
echo "pipe: status $?$([ -e pipe.velk ] && echo ', output written')"
velk -s --keep-foreign-metadata -o stdin.velk - < in.wav && velk -s -d -o back.wav stdin.velk && cmp in.wav back.wav &&
  echo "standard input from a file: identical"

velk -s --keep-foreign-metadata --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
  --sample-rate=48000 -o raw.velk in.wav
echo "raw: status $?$([ -e raw.velk ] && echo ', output written')"
velk -s --keep-foreign-metadata --sector-align -o aligned.velk in.wav 2>&1 | head -1
