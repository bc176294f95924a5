# --delete-input-file after an excerpt: the output holds only part of the input, so the
# input stays, with one INFO line that says why. Without an excerpt it goes, as before.
make_test_wav --samples 20000 a.wav
run() {  # run ARGS...: status and whether the input survived
  local input=${*: -1}
  velk -s -f --delete-input-file "$@"
  echo "velk $*: status $?, $([ -e "$input" ] && echo "input kept" || echo "input deleted")"
}
for form in "--skip=100" "--until=15000" "--skip=100 --until=-100" "--until=20000" "--skip=0"; do
  cp a.wav in.wav
  # shellcheck disable=SC2086
  run $form in.wav
done
velk -s -f -o in.velk a.wav
for form in "--skip=100" "--until=15000" "--skip=100 --until=-100" "--until=20000" ""; do
  cp in.velk x.velk
  # shellcheck disable=SC2086
  run -d $form x.velk
done
