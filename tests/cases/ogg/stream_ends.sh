# The last page carries the end-of-stream flag and the sample count, and STREAMINFO the true
# total (decoding would fail on a total the stream does not reach), when the length was unknown
# (raw input from a pipe) or wrong (a WAVE whose data ends early) while encoding.
check() { python3 "$CASE_DIR/ogg_pages.py" check "$@"; }
make_test_wav --samples 25000 --seed 4 in.wav
velk -s -o in.velk in.wav && velk -s -d --force-raw-format --endian=little --sign=signed -o in.raw in.velk
cat in.raw | velk -s --ogg --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
  --sample-rate=44100 -o piped.ogg - && check piped.ogg 25000 4608 && velk -s -t piped.ogg &&
  velk -s -d -o piped.wav piped.ogg && cmp piped.wav in.wav && echo "raw from a pipe: same, last page at 25000"
head -c 60044 in.wav > short.wav  # says 100000 bytes of data, holds 60000
velk -s --ogg short.wav 2>/dev/null && check short.ogg 15000 4608 && velk -s -t short.ogg &&
  velk -s -d -o short.out.wav short.ogg && cmp <(tail -c +45 short.out.wav) <(tail -c +45 short.wav) &&
  echo "a WAVE that ends early: what it holds, last page at 15000"
