# Two velk-tag runs on one file at once, the second started after a random delay, in pairs that
# each hurt once: a rewrite that shortens the metadata beside one that writes in place, padding
# beside a tag, two tags, seek points beside a rewrite. They take turns: the frames are never
# touched and every edit of a run that reported success is in the file.
source "$CASE_DIR/edit_safety.inc"
make_test_wav --samples 100000 a.wav
velk -s -b 1152 -o base.velk a.wav
velk-tag -a "BIG=$(head -c 20000 /dev/zero | tr '\0' b)" base.velk

# The frames are the file's last bytes: where the metadata ends must not change them.
blocks audio base.velk > .audio
audio_bytes=$(stat -c %s .audio)
frames_kept() { tail -c "$audio_bytes" "$1" | cmp -s - .audio && velk -s -t "$1"; }

padding() { velk-tag -l "$1" | awk '$3 == "PADDING," { sum += $4 } END { print sum + 0 }'; }

# there FILE EDIT: whether the edit is in the file.
there() {
  case $2 in
    --gain) velk-tag "$1" | grep -q '^REPLAYGAIN_TRACK_GAIN=' ;;
    "--rewrite -r BIG" | "-r BIG") ! velk-tag "$1" | grep -q '^BIG=' ;;
    "--pad 5000") [ "$(padding "$1")" -ge 5000 ] ;;
    "--seek 10x") velk-tag -l "$1" | grep -q '^  points: 10$' ;;
    *) velk-tag "$1" | grep -qx "${2#-? }" ;;
  esac
}

pairs=("--gain|--rewrite -r BIG" "--pad 5000|-s TITLE=x" "-a A=1|-a B=2" "--seek 10x|-r BIG")
RANDOM=29
rounds=24
for ((round = 0; round < rounds; round++)); do
  IFS='|' read -r first second <<< "${pairs[round % ${#pairs[@]}]}"
  cp base.velk t.velk
  velk-tag $first t.velk 2> .first & sleep "0.00$((RANDOM % 10))"
  velk-tag $second t.velk 2> .second; second_status=$?
  wait $!; first_status=$?
  frames_kept t.velk || echo "round $round: the frames are damaged"
  [ $first_status -eq 0 ] && ! there t.velk "$first" && echo "round $round: $first reported success, its edit is lost"
  [ $second_status -eq 0 ] && ! there t.velk "$second" && echo "round $round: $second reported success, its edit is lost"
  [ $first_status -eq 0 ] && [ $second_status -eq 0 ] || echo "round $round: a run failed:" $(cat .first .second)
done
echo "$rounds rounds: the frames as before, velk -t passes, and every edit there"
