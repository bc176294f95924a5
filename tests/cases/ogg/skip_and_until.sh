# --skip and --until on Ogg input give the samples they give on the native stream, for every
# form of position and anywhere in the stream, with and without a seek table.
make_test_wav --rate 8000 --samples 60001 --seed 6 original.wav
velk -s -b 1152 -o in.velk original.wav
velk -s -b 1152 --ogg -o in.ogg original.wav
velk -s -b 1152 --ogg --no-seektable -o bare.ogg original.wav
for range in "--skip=1000 --until=+500" "--until=+1000" "--until=-100" "--skip=0:00.5 --until=0:01" \
             "--skip=2303 --until=10001" "--skip=1 --until=2" "--skip=1151 --until=+2" "--skip=59999" \
             "--skip=60000" "--skip=33333 --until=-20000" "--skip=0:05.25"; do
  velk -s -f -d $range -o native.wav in.velk
  velk -s -f -d $range -o ogg.wav in.ogg && cmp native.wav ogg.wav &&
    velk -s -f -d $range -o bare.wav bare.ogg && cmp native.wav bare.wav && echo "$range: as the native stream"
done
velk -s -d --skip=7 --until=+1 --force-raw-format --endian=little --sign=signed -c in.ogg |
  cmp - <(tail -c +$((45 + 7 * 4)) original.wav | head -c 4) && echo "raw to stdout: sample 7"
# A skip past the end fails as on the native stream; standard input redirected from a file is
# sought in, and a pipe is decoded up to the skip point.
velk -s -d --skip=60001 -o past.wav in.ogg
velk -s -f -d --skip=10 -o native.wav in.velk
velk -s -d --ogg --skip=10 -o piped.wav - < in.ogg && cmp piped.wav native.wav && echo "redirected: as the native stream"
cat in.ogg | velk -s -d -f --ogg --skip=10 -o piped.wav - && cmp piped.wav native.wav && echo "piped: as the native stream"
ls
