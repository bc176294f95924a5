# -t and -a on Ogg input: the test checks the signature, the analysis describes the same frames
# as the native stream's; both from a file (named .ogg or with --ogg) and from standard input.
make_test_wav --samples 20000 --seed 8 in.wav
velk -s -o in.velk in.wav && velk -s --ogg -o in.ogg in.wav && cp in.ogg named_otherwise.bin
velk -s -t in.ogg && echo "-t in.ogg: ok"
velk -s -t --ogg named_otherwise.bin && echo "-t --ogg named_otherwise.bin: ok"
velk -s -t --ogg - < in.ogg && echo "-t --ogg from a pipe: ok"
velk -s -a -o native.ana in.velk && velk -s -a -o ogg.ana in.ogg && cmp native.ana ogg.ana &&
  echo "-a: as the native stream's"
velk -s -f -a --residual-text -o native.ana in.velk && velk -s -a --residual-text --ogg -c - < in.ogg > piped.ana &&
  cmp native.ana piped.ana && echo "-a --residual-text from a pipe: as the native stream's"
# Another signature in the first packet, its page sealed again: the test fails.
python3 "$CASE_DIR/ogg_pages.py" flip in.ogg 0 35 bad.ogg seal  # the first signature byte
velk -s -t bad.ogg; echo "-t bad.ogg: status $?"
