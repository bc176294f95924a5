# Without -f, a file another program creates at the output name while velk runs stays: the
# finished output takes the name only while it is free, else the run fails with the usual
# message, removes its temporary file and keeps its input. With -f it replaces, as before. The
# input is a FIFO, so that the file appears while velk is reading (what is written into the
# FIFO is more than a pipe holds: the writing ends only once velk has opened it and read).
# The file systems that refuse an atomic rename without replacing, and those that have no hard
# links either, are played by failing those calls under strace.
make_test_wav --seconds 2 --signal noise a.wav
velk -s -o a.velk a.wav

# run MEANWHILE LABEL [WRAPPER...] -- VELK-ARGS...: velk reads the FIFO in.MODE fed with
# a.MODE; MEANWHILE (yes/no) says whether another program creates the output meanwhile.
run() {
  local meanwhile=$1 label=$2 wrapper=() args pid status input output left
  shift 2
  while [ "$1" != -- ]; do wrapper+=("$1"); shift; done
  shift
  args=("$@")
  if [ "${args[0]:-}" = -d ]; then input=in.velk output=out.wav; else input=in.wav output=out.velk; fi
  rm -f in.* out.*
  mkfifo "$input"
  exec 3<>"$input"
  "${wrapper[@]}" velk -s --delete-input-file "${args[@]}" -o "$output" "$input" 3>&- &
  pid=$!
  timeout 60 cat "a.${input#in.}" >&3  # should velk fail early, the row shows it instead of hanging
  [ "$meanwhile" = yes ] && echo "another program's" > "$output"
  exec 3>&-
  wait $pid
  status=$?
  left=$(ls | grep -v -e '^a\.' -e "^$output\$" -e "^$input\$" | tr '\n' ' ')
  echo "$label: status $status, $output: $(head -c 4 "$output" | grep -q -e vElK -e RIFF && echo "velk's" ||
    cat "$output"), input $([ -p "$input" ] && echo kept || echo gone), left: ${left:-nothing}"
}
# The leak checker of a sanitizer build cannot run under ptrace.
traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq -o /dev/null)
no_flags=("${traced[@]}" -e trace=renameat2 -e inject=renameat2:error=EINVAL)
no_links=("${traced[@]}" -e trace=renameat2,link -e inject=renameat2,link:error=EPERM)
for mode in "" -d; do
  m=${mode:+ $mode}
  run yes "velk$m, output created meanwhile" -- $mode
  run no "velk$m, name free" -- $mode
  run yes "velk$m -f, output created meanwhile" -- $mode -f
  run yes "no RENAME_NOREPLACE: velk$m, output created meanwhile" "${no_flags[@]}" -- $mode
  run no "no RENAME_NOREPLACE: velk$m, name free" "${no_flags[@]}" -- $mode
  run yes "no hard links: velk$m, output created meanwhile" "${no_links[@]}" -- $mode
  run no "no hard links: velk$m, name free" "${no_links[@]}" -- $mode
done
