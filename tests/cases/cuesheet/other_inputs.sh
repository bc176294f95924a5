# Cue sheets beside other inputs and outputs. Audio that is not CD audio (24-bit mono at
# 48000 Hz) takes offsets in samples as well as CD time, keeps its lead-in remark and numbers
# its lead-out after the tracks. Its index points join the -S points in one sorted table, a
# point both ask for only once. An excerpt (--skip, --until) is what the sheet describes,
# its lead-out at the excerpt's end. On standard output the blocks are the same but for the
# seek points, which could not be filled in there.
make_test_wav --rate 48000 --channels 1 --bits 24 --samples 96000 hd.wav
printf '%s\n' 'REM VELK__lead-in 1000' 'TRACK 7 DATA' 'INDEX 0 0' 'INDEX 1 00:00:01' \
  'TRACK 9 AUDIO' 'INDEX 01 48000' > hd.cue
show() { frame_offsets "$1" > frames && /usr/bin/python3 "$CASE_DIR/show_blocks.py" "$1" frames; }
velk -s -b 4096 -S 48000 -S 1000 --cuesheet=hd.cue hd.wav && show hd.velk
velk -s -d -o back.wav hd.velk && cmp back.wav hd.wav && echo "decodes to its input"
echo "-- an excerpt"
velk -s -b 4096 --skip=1000 --until=+60000 --cuesheet=hd.cue -o part.velk hd.wav && show part.velk
echo "-- standard output"
velk -s -b 4096 --cuesheet=hd.cue -c hd.wav > stdout.velk && /usr/bin/python3 "$CASE_DIR/show_blocks.py" stdout.velk
