# The stored chunks describe the whole original file: an excerpt (--skip, --until, on encode
# or decode) goes without them, as does output of another container, each with a warning, and
# gets the plain header. --no-keep-foreign-metadata asks for the plain header silently.
make="/usr/bin/python3 $CASE_DIR/make_containers.py"
$make broadcast in.wav
velk -s --keep-foreign-metadata -o kept.velk in.wav
velk -s -o plain.velk in.wav
velk -s -d -o plain.wav plain.velk  # the plain header's decode of the same audio

velk -s --keep-foreign-metadata --skip=10 -o skipped.velk in.wav
echo "encode --skip: $(velk-tag -l skipped.velk | grep -c '("vkfc")') stored blocks"
velk -s --keep-foreign-metadata --until=500 -o until.velk in.wav
echo "encode --until: $(velk-tag -l until.velk | grep -c '("vkfc")') stored blocks"

velk -s -d --skip=1 -o skip.wav kept.velk && velk -s -d --skip=1 -o plain_skip.wav plain.velk &&
  cmp skip.wav plain_skip.wav && echo "decode --skip: the plain header"
velk -s -d --until=1000 -o until.wav kept.velk && velk -s -d --until=1000 -o plain_until.wav plain.velk &&
  cmp until.wav plain_until.wav && echo "decode --until: the plain header"
velk -s -d -o other.aiff kept.velk && velk -s -d -o plain_other.aiff plain.velk &&
  cmp other.aiff plain_other.aiff && echo "decode to AIFF: the plain header"
velk -s -d --force-raw-format --endian=little --sign=signed -o out.raw kept.velk && echo "decode to raw: done"
velk -s -d --no-keep-foreign-metadata -o refused.wav kept.velk && cmp refused.wav plain.wav &&
  echo "--no-keep-foreign-metadata: the plain header"

# Re-encoding a stream with --skip drops them too.
velk -s --skip=10 -o re_skipped.velk kept.velk
echo "re-encode --skip: $(velk-tag -l re_skipped.velk | grep -c '("vkfc")') stored blocks"
