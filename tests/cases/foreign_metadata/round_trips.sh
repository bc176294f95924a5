# Headers as recorders and editors write them (our own script writes them byte by byte) come
# back byte for byte after an encode with --keep-foreign-metadata and a decode: native and
# Ogg, one thread and the default, and the stored chunks test whole. (nopad: a file whose last
# chunk lacks its pad byte.)
make="/usr/bin/python3 $CASE_DIR/make_containers.py"
for kind in broadcast info nopad extensible extensible20 rf64 aifc aiff; do
  ext=wav stdout_flag=
  case $kind in aif*) ext=aiff stdout_flag=--force-aiff-format ;; esac
  $make $kind in.$ext
  for transport in native ogg; do
    encoded=enc.velk transport_flag=
    if [ $transport = ogg ]; then encoded=enc.ogg transport_flag="--ogg --serial-number=7"; fi
    for threads in -j1 ""; do
      rm -f $encoded back.$ext
      velk -s $transport_flag $threads --keep-foreign-metadata -o $encoded in.$ext &&
        velk -s -t $threads $encoded && velk -s -d $threads -o back.$ext $encoded &&
        cmp in.$ext back.$ext && echo "$kind $transport ${threads:-default threads}: identical"
      # The same stream, whatever the threads.
      if [ -n "$threads" ]; then cp $encoded first; else cmp first $encoded || echo "$kind $transport: threads differ"; fi
    done
  done
  # Standard output gets the same bytes.
  velk -s -d -c $stdout_flag enc.velk | cmp - in.$ext && echo "$kind to standard output: identical"
done

# A chunk larger than one block holds is split across blocks, and joined again.
rm -f back.wav
$make big in.wav
velk -s --keep-foreign-metadata -o big.velk in.wav && velk -s -d -o back.wav big.velk && cmp in.wav back.wav &&
  echo "big: identical, in $(velk-tag -l big.velk | grep -c '("vkfc")') blocks"
