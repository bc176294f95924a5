# The library's presets (velk::encoder_preset, through the encode_file example) code what velk
# codes at the same level and extra effort, byte for byte, when velk writes no seek table and
# no padding: every level, each extra effort, the default level, and other input formats. A
# level or effort out of range is refused.
make_test_wav --seconds 1.5 stereo.wav
make_test_wav --seconds 1 --channels 1 --bits 24 --rate 48000 --seed 7 mono.wav
make_test_wav --seconds 1 --channels 6 --bits 8 --rate 22050 --signal noise six.wav
raw() { velk -s -d --force-raw-format --endian=little --sign=signed -o "$2" "$1"; }
for input in stereo mono six; do velk -s -0 -o "$input.velk" "$input.wav" && raw "$input.velk" "$input.raw"; done
format() { case $1 in stereo) echo 2 16 44100;; mono) echo 1 24 48000;; six) echo 6 8 22050;; esac; }

while read -r input level extra; do
  read -r channels bits rate <<<"$(format "$input")"
  program_args=(-s --no-seektable -P 0 --force-raw-format --endian=little --sign=signed
                --channels="$channels" --bps="$bits" --sample-rate="$rate")
  if [ "$level" = default ]; then
    velk "${program_args[@]}" -o program.velk "$input.raw"
    encode_file "$input.raw" library.velk "$channels" "$bits" "$rate"
  else
    velk "${program_args[@]}" "-$level" -x "$extra" -o program.velk "$input.raw"
    encode_file "$input.raw" library.velk "$channels" "$bits" "$rate" "$level" "$extra"
  fi
  if cmp -s program.velk library.velk && velk -s -t library.velk; then result=same; else result=DIFFERENT; fi
  echo "$input $level $extra: $result"
  cp library.velk "$input-$level-$extra.velk"
  rm -f program.velk library.velk
done <<'TABLE'
stereo 0 0
stereo 1 0
stereo 2 0
stereo 3 0
stereo 4 0
stereo 5 0
stereo 6 0
stereo 7 0
stereo 8 0
stereo default 0
stereo 8 1
stereo 5 2
stereo 3 3
stereo 0 4
stereo 8 5
stereo 8 6
mono 0 0
mono 5 0
mono 8 2
six 1 0
six 7 1
TABLE
# The levels are not all alike: the table above is not comparing one setting with itself.
differ() { cmp -s "$1" "$2"; [ $? = 1 ] && echo "$1 and $2 differ"; }
differ stereo-0-0.velk stereo-8-0.velk
differ stereo-8-0.velk stereo-8-6.velk
encode_file stereo.raw x.velk 2 16 44100 9
encode_file stereo.raw x.velk 2 16 44100 8 7
[ -e x.velk ] || echo "nothing written"
