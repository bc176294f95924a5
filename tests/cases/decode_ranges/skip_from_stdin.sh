# --skip when decoding from standard input: redirected from a file it seeks as a named file
# does; from a pipe, which cannot seek, the frames before the skip point are decoded and left
# out. Every form gives the bytes the named file gives. Each row: the range, then the form and
# its status where it differs.
make_test_wav --samples 20000 in.wav
make_test_velk --blocksize 1152 in.wav in.velk
for range in "--skip=1" "--skip=1151" "--skip=1152" "--skip=5000" "--skip=19999" "--skip=5000 --until=12345" \
             "--skip=0:00.1 --until=+1000" "--skip=20000"; do
  velk -s -d $range -o file.wav in.velk 2> file.err; file=$?
  velk -s -d $range -o redirected.wav - < in.velk 2> redirected.err; redirected=$?
  cat in.velk | velk -s -d $range -o piped.wav - 2> piped.err; piped=$?
  line="$range: file status $file"
  for form in redirected piped; do
    status=${!form}
    if [ "$status" != "$file" ]; then
      line="$line, $form status $status"
    elif [ "$file" = 0 ] && ! cmp -s file.wav $form.wav; then
      line="$line, $form differs"
    fi
  done
  echo "$line"
  [ "$file" = 0 ] || cat file.err piped.err
  rm -f file.wav redirected.wav piped.wav
done
# To standard output, and the audio left after the skip point is what it should be.
cat in.velk | velk -s -d --force-raw-format --endian=little --sign=signed --skip=5000 -c - | cmp - <(tail -c +$((44 + 5000 * 4 + 1)) in.wav) && echo "piped raw from sample 5000: the input's bytes"
ls
