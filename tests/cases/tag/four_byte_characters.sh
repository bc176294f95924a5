# Characters of four bytes in UTF-8 (an emoji, CJK Extension B) are tags like any other, through
# every way in: velk -T, velk-tag -s, -a and -i. Each comes back as given, in
# the plain listing and in JSON. Only malformed sequences are refused.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 2000 a.wav
velk -s -T 'TITLE=Song 🎵' -T "$(printf 'LYRICS=\xf0\xa0\x80\x80 and \xf0\x9f\x8e\xb5')" a.wav || echo "status $?"
velk-tag -s 'ARTIST=𠀀 Group' -a 'COMMENT=🎶🎶' a.velk || echo "status $?"
printf 'GENRE=Pop 🎸\n' > more.txt
velk-tag -i more.txt a.velk || echo "status $?"
velk-tag a.velk
velk-tag --json a.velk | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["tags"])'
velk -s -t a.velk && echo "velk -t passes"
echo "-- malformed: a four-byte lead cut short, a five-byte form"
velk -s -T "$(printf 'TITLE=\xf0\x9f\x8e')" -o b.velk a.wav; echo "status $?"
velk-tag -a "$(printf 'A=\xf8\x88\x80\x80\x80')" a.velk; echo "status $?"
