# A cue sheet that cannot be stored fails its file before any output is made, and the input
# stays even with --delete-input-file: a broken rule with its line (the lines read for the
# checks at the end of the text), the rules of the block as a whole, CD audio whose length is
# not whole sectors, a total that is not known in advance, a file that cannot be read.
# cd.wav is CD audio (16-bit stereo at 44100 Hz), so its sheet follows the CD-DA rules;
# other.wav (8-bit mono at 48000 Hz) is not. Each row: input, then the sheet (printf format).
make_test_wav --samples 58800 cd.wav
make_test_wav --rate 48000 --channels 1 --bits 8 --samples 4800 other.wav
make_test_wav --samples 58801 odd.wav
import() {  # input, sheet
  printf -- "$2" > sheet.cue
  velk -s --delete-input-file --cuesheet=sheet.cue "$1" && echo "accepted: $2"
}
while IFS='|' read -r input sheet; do import "$input" "$sheet"; done <<'ROWS'
cd.wav|TRACK 01 AUDIO\nINDEX 01 12345\n
other.wav|TRACK 01 AUDIO\nINDEX 01 00:60:00\n
cd.wav|TRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nFLAGS PRE\r\nTRACK 03 AUDIO\r\n
cd.wav|REM\nFILE "cd.wav" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00
cd.wav|
cd.wav|CATALOG 123\n
cd.wav|TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n
cd.wav|REM VELK__lead-out 170 58212\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n
other.wav|TRACK 256 AUDIO\n
other.wav|TRACK 1 AUDIO\nINDEX 1 0\nREM VELK__lead-out 256 4800\n
cd.wav|REM VELK__lead-in 0\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n
other.wav|TRACK 1 AUDIO\nINDEX 1 0\nREM VELK__lead-out 0 4800\n
odd.wav|TRACK 01 AUDIO\nINDEX 01 00:00:00\n
ROWS
printf 'TRACK 01 AUDIO\nINDEX 01 00:00:00\n' > good.cue
tail -c +45 cd.wav | velk -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
  --sample-rate=44100 --cuesheet=good.cue -o stdin.velk - && echo "accepted: unknown total"
velk -s --cuesheet=missing.cue cd.wav && echo "accepted: missing.cue"
mkdir folder.cue
velk -s --cuesheet=folder.cue cd.wav && echo "accepted: folder.cue"
ls
