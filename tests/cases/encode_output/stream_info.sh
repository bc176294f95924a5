# STREAMINFO tells the truth about the frames written, read back on their own: every preset with
# every extra effort level, at one to three threads, of speech-like inputs whose last frame is
# cut anywhere (odd lengths, --until), native and Ogg, rewritten at the end or written forward
# to standard output, and long lax blocks where the last frame can outgrow every split one.
/usr/bin/python3 "$CASE_DIR/speech_like.py" speech.wav 61001
/usr/bin/python3 "$CASE_DIR/speech_like.py" short.wav 7000
rewritten=() forward=() row=0
for preset in 0 1 2 3 4 5 6 7 8; do
  for x in 1 2 3 4 5 6; do
    row=$((row + 1))
    until=$((24000 + row * 397))
    j=$((row % 3 + 1))
    velk -s -f -$preset -x$x -j$j --until=$until -o p$preset-x$x.velk speech.wav
    rewritten+=(p$preset-x$x.velk)
    if ((row % 3 == 0)); then
      velk -s -f --ogg -$preset -x$x -j$j --until=$until -o p$preset-x$x.ogg speech.wav
      rewritten+=(p$preset-x$x.ogg)
    fi
  done
done
for setting in "-8 -x6" "-5 -x3 -j2" "--lax -8 -x6 -b 8192 -l 32" "--lax -6 -x5 -b 8192 -j3" "-8 -x6 -b 4096"; do
  name=$(echo "$setting" | tr -d ' -')
  for input in speech short; do
    # shellcheck disable=SC2086
    velk -s -f $setting -o $name-$input.velk $input.wav
    # shellcheck disable=SC2086
    velk -s -f $setting --ogg -o $name-$input.ogg $input.wav
    # shellcheck disable=SC2086
    velk -s -c $setting $input.wav > $name-$input-forward.velk 2>/dev/null
    # shellcheck disable=SC2086
    velk -s -c $setting --ogg $input.wav > $name-$input-forward.ogg 2>/dev/null
    rewritten+=($name-$input.velk $name-$input.ogg)
    forward+=($name-$input-forward.velk $name-$input-forward.ogg)
  done
done
for file in "${rewritten[@]}" "${forward[@]}"; do
  [[ $file == *.velk ]] && frame_offsets "$file" > "$file.offsets"
done
/usr/bin/python3 "$CASE_DIR/stream_info_check.py" --exact "${rewritten[@]}" --bounds "${forward[@]}"
# And they decode to their input by what STREAMINFO says.
velk -s -t "${rewritten[@]}" && echo "every rewritten stream tests clean"
