# At a terminal, progress every 64 frames, every 16 with -e; the closing line names what was
# written and, with -V, that verification passed (encode_output/progress_on_logs has standard
# error that is not a terminal).
"$BUILD_DIR/make_test_wav" --seconds 1 a.wav
progress() { tr '\r' '\n' | grep -c '^a.wav: [0-9]*% complete, ratio=[0-9]*\.[0-9][0-9][0-9]$'; }
on_terminal stderr velk -0 a.wav 2>&1 | progress
on_terminal stderr velk -f -0 -e a.wav 2>&1 | progress
on_terminal stderr velk -f -0 -V a.wav 2>&1 | tr '\r' '\n' | grep wrote | sed 's/wrote [0-9]* bytes, ratio=[0-9]*\.[0-9]*$/wrote N bytes, ratio=R/'
on_terminal stderr velk -s -f -0 a.wav 2>&1 | wc -c
