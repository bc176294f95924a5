# Memory at many threads stays within a fixed bound above one thread's, however small the frames:
# ten minutes of silence (frames of a few bytes, thousands to a chunk of the file) and a minute
# of music, tested and decoded at -j1 and -j8, as native streams and in Ogg.
make_test_wav --signal silence --seconds 600 silence.wav
make_test_wav --seconds 60 music.wav
velk -s -o silence.velk silence.wav && velk -s -o music.velk music.wav
velk -s --ogg -o silence.ogg silence.wav && velk -s --ogg -o music.ogg music.wav && rm silence.wav music.wav
# peak ARGS...: the peak resident size in KiB of velk ARGS.
peak() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' velk "$@"
}
for input in silence.velk music.velk "--ogg silence.ogg" "--ogg music.ogg"; do
  for mode in -t "-d -f -o out.wav"; do
    # shellcheck disable=SC2086
    one=$(peak -s $mode -j1 $input) && many=$(peak -s $mode -j8 $input) || continue
    if [ $((many - one)) -le $((16 * 1024)) ]; then
      echo "$input, $mode: -j8 within 16 MiB of -j1"
    else
      echo "$input, $mode: -j8 peaks at $many KiB, -j1 at $one KiB"
    fi
  done
done
rm -f out.wav
