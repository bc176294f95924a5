# Each row: the options, then the exit status, the number of usage hints on standard output
# and on standard error (the hint is a diagnostic: it never goes with the output), and the
# message on standard error. The first problem found ends the run; no file is opened.
row() {
  velk -s "$@" > out.txt 2> err.txt
  local status=$?
  echo "$status $(grep -c 'for a usage summary' out.txt) $(grep -c 'for a usage summary' err.txt)" \
       "$(grep -v 'for a usage summary' err.txt)"
}
row --cue=1.1 a.wav
row -t --skip=5 a.velk
row -t --until=5 a.velk
row -t --cue=1.1 a.velk
row -d --cue=1.1 --until=5 a.velk
row -a --cue=1.1 --skip=5 a.velk
row --channels=0 a.wav
row --channels=9 a.wav
row --channels=-1 a.wav
row --bps=12 a.wav
row --bps=-8 a.wav
row --sample-rate=0 a.wav
row --sample-rate=655351 a.wav
row --sample-rate=-44100 a.wav
row --force-raw-format --force-aiff-format a.wav
row -d --endian=big a.velk
row -d --sign=signed a.velk
row -d --channels=2 a.velk
row -d --bps=16 a.velk
row -d --sample-rate=44100 a.velk
row -b 15 a.wav
row -b 65536 a.wav
row -b 0 a.wav
row -q 4 a.wav
row -d -q 1 a.velk
row -d --sector-align a.velk
row --sector-align --skip=1 a.wav
row --sector-align --until=1 a.wav
row --sector-align --channels=1 a.wav
row --sector-align --bps=8 a.wav
row --sector-align --sample-rate=48000 a.wav
row --replay-gain -c a.wav
row -d --replay-gain a.velk
row --replay-gain --channels=3 a.wav
row --replay-gain --sample-rate=96000 a.wav
row -o x.velk a.wav b.wav
row -o x.velk --output-prefix=out/ a.wav
row --cuesheet=c.cue a.wav b.wav
row --channel-map=file a.wav
row -d --channel-map=none a.velk
row --wave-extensible a.wav
row -d --wave-extensible --force-aiff-format a.velk
row -d --wave-extensible --force-raw-format --endian=little --sign=signed a.velk
