# A store damaged after encoding (a stored size changed, its lengths, its piece count) fails -t
# and -d with the reason, and -d writes nothing; --no-keep-foreign-metadata still decodes the
# audio, with the plain header.
make="/usr/bin/python3 $CASE_DIR/make_containers.py"
$make info in.wav
velk -s -o plain.velk in.wav && velk -s -d -o plain.wav plain.velk
for damage in riff length pieces; do
  velk -s -f --keep-foreign-metadata -o kept.velk in.wav
  /usr/bin/python3 "$CASE_DIR/damage_store.py" kept.velk $damage
  velk -s -t kept.velk; echo "$damage, -t: status $?"
  rm -f out.wav
  velk -s -d -o out.wav kept.velk; echo "$damage, -d: status $?$([ -e out.wav ] && echo ', output written')"
  velk -s -d -f --no-keep-foreign-metadata -o out.wav kept.velk && cmp out.wav plain.wav &&
    echo "$damage, --no-keep-foreign-metadata: the plain header"
done
