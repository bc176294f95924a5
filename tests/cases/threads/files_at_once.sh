# A run of many files gives at -j2, -j3 and -j8 exactly what it gives at -j1, where the files
# run one at a time: standard output, standard error, the exit status and every output's bytes,
# for encode, decode, test and analysis, over files of mixed forms with some that fail
# (damaged, missing, not audio, an output that exists), and runs that must stay in order.
forms=("--bits 16" "--bits 24 --channels 1" "--bits 8 --channels 3" "--container aiff" "--container rf64"
       "--rate 8000 --signal noise" "--extensible --channels 6 --mask 63" "--container sowt --bits 24")
for i in "${!forms[@]}"; do
  # shellcheck disable=SC2086
  make_test_wav ${forms[$i]} --seconds 0.$((3 + i)) --seed $i "in$i.wav"
done
head -c 30000 in0.wav > short.wav
echo "not audio at all" > text.wav
make_test_wav --seconds 0.2 exists.wav && : > exists.velk
inputs=(in0.wav short.wav in1.wav missing.wav in2.wav text.wav in3.wav exists.wav in4.wav in5.wav in6.wav in7.wav)
# same NAME ARGS...: velk ARGS at several thread counts against -j1; OUTPUTS (a glob) are the
# files a run writes, removed before each run.
same() {
  local name=$1 j ref_status status differ=""
  shift
  for j in 1 2 3 8; do
    # shellcheck disable=SC2086
    rm -f $OUTPUTS
    if [ -n "${BEFORE:-}" ]; then eval "$BEFORE"; fi
    velk -j$j "$@" > "run.$j.stdout" 2> "run.$j.stderr"
    status=$?
    # shellcheck disable=SC2086
    for out in $OUTPUTS; do [ -e "$out" ] && { echo "$out"; cat "$out"; }; done | md5sum > "run.$j.out"
    if [ $j = 1 ]; then ref_status=$status; continue; fi
    [ $status = "$ref_status" ] || differ+=" status($j: $status)"
    local part
    for part in stdout stderr out; do cmp -s "run.1.$part" "run.$j.$part" || differ+=" $part($j)"; done
  done
  if [ -n "$differ" ]; then
    echo "$name: DIFFERS:$differ"
    cat run.1.stderr
  else
    echo "$name: status $ref_status, $(grep -c . run.1.stderr) message lines, the same at every count"
  fi
  rm -f run.*
}
OUTPUTS="in*.velk short.velk text.velk missing.velk exists.velk.partial*"
same "encode" "${inputs[@]}"
same "encode, -s" -s "${inputs[@]}"
same "encode, -V -5 --no-padding" -V -5 --no-padding "${inputs[@]}"
same "encode, a file twice" in0.wav in1.wav in0.wav
same "encode, --sector-align" --sector-align in0.wav in1.wav
OUTPUTS="*.velk.ogg in*.ogg"
same "encode, --ogg" --ogg --serial-number=7 -f in0.wav in1.wav in3.wav
OUTPUTS="in*.velk exists.velk"
same "encode, -f" -f "${inputs[@]}"
# Inputs deleted once encoded: copies, made again before each run.
OUTPUTS="del*"
BEFORE='for k in 0 1 2 3; do cp in$k.wav del$k.wav; done' same "encode, --delete-input-file" --delete-input-file del0.wav del1.wav del2.wav del3.wav
BEFORE='for k in 0 1 2 3; do cp in$k.wav del$k.wav; done' same "encode, --delete-input-file --until" --delete-input-file --until=0.1 del0.wav del1.wav del2.wav del3.wav
# Streams to decode: the encoded ones, one with a flipped byte, one cut short, one not a stream.
cp in4.velk flipped.velk && printf '\x55' | dd of=flipped.velk bs=1 seek=9000 conv=notrunc status=none
head -c 20000 in6.velk > cut.velk
streams=(in0.velk flipped.velk in1.velk missing.velk in2.velk text.wav cut.velk in3.velk in4.velk in5.velk in6.velk in7.velk)
OUTPUTS="*.wav.out in*.wav flipped.wav cut.wav text.wav.wav"
rm -f in*.wav
same "decode" -d "${streams[@]}"
same "decode, -F" -d -F "${streams[@]}"
OUTPUTS="*.aiff"
same "decode to AIFF" -d --force-aiff-format "${streams[@]}"
OUTPUTS=""
same "test" -t "${streams[@]}"
same "test, -s" -t -s "${streams[@]}"
OUTPUTS="*.ana *.gp"
same "analyse" -a "${streams[@]}"
same "analyse, --residual-text --residual-gnuplot" -a --residual-text --residual-gnuplot in0.velk cut.velk in2.velk
