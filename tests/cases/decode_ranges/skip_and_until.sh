# --skip and --until cut exactly the samples asked for, in samples or as times, absolute or
# relative; a cut inside a frame is no MD5 mismatch. 16-bit stereo at 8000 Hz: 4 bytes per
# sample, the data after 44 header bytes.
make_test_wav --rate 8000 --samples 10001 original.wav
make_test_velk --blocksize 1152 original.wav in.velk
slice() { tail -c +$((45 + $1 * 4)) original.wav | head -c $((($2 - $1) * 4)); }
check() {  # first last name
  cmp <(slice $1 $2) <(tail -c +45 $3) && [ "$(od -An -tu4 -j 40 -N 4 $3)" -eq $((($2 - $1) * 4)) ] &&
    echo "$3: samples $1 to $2"
}
velk -s -d --skip=1000 --until=+500 -o a.wav in.velk && check 1000 1500 a.wav
velk -s -d --until=+1000 -o b.wav in.velk && check 0 1000 b.wav
velk -s -d --until=-100 -o c.wav in.velk && check 0 9901 c.wav
velk -s -d --skip=0:00.5 --until=0:01 -o d.wav in.velk && check 4000 8000 d.wav
velk -s -d --skip=2303 --until=10001 -o e.wav in.velk && check 2303 10001 e.wav
velk -s -d --skip=7 --until=+1 --force-raw-format --endian=little --sign=signed -o f.raw in.velk &&
  cmp <(slice 7 8) f.raw && echo "f.raw: sample 7"
velk -s -d --skip=5000 -c in.velk | tail -c +45 | cmp - <(slice 5000 10001) && echo "stdout: samples 5000 to 10001"
