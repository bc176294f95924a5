# The tag text is read in the locale's character set. Under a locale whose character set is
# ASCII, text that is valid UTF-8 is stored as it is; other bytes stay refused.
make_test_wav --samples 1000 a.wav
title=$(printf 'TITLE=Gr\xc3\xbc\xc3\x9fe')
velk -s -T "$title" -o utf8.velk a.wav && echo "UTF-8 locale: stored"
LANG=C LC_ALL=C velk -s -T "$title" -o ascii.velk a.wav && echo "C locale: stored"
cmp utf8.velk ascii.velk && grep -c "$title" ascii.velk
LC_ALL=C velk -s -T "$(printf 'TITLE=caf\xe9')" -o latin1.velk a.wav
echo "C locale, a Latin-1 byte: status $?"
ls
