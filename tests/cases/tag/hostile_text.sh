# A file's tags and vendor string reach the terminal through the plain listings: control
# characters there are shown escaped (a backslash as \\, \n, \r, \t, anything else as \xHH,
# bytes that are not UTF-8 too), so that a hostile file can neither set the terminal's title,
# clear the screen nor draw a tag line of its own. The JSON escapes as JSON does, and -e
# writes the values exactly as stored; the message that refuses a line break shows it escaped.
make_test_wav --samples 20000 a.wav && velk -s -o a.velk a.wav && rm a.wav
# The vendor: an escape that sets the title, a bell, and C1's control sequence introducer.
python3 "$CASE_DIR/fixtures.py" vendor a.velk hostile.velk 1b5d303b6f776e6564071b5b324ac29b324a
velk-tag -s $'TITLE=\e]0;owned\a\e[2Jcleared' -s $'NOTE=tab\there \\back\x7f caf\xc3\xa9' hostile.velk
# only_text: fails, naming the line, if a line holds a control character (tabs included).
only_text() { LC_ALL=C grep -n '[[:cntrl:]]' && echo "CONTROL CHARACTERS" || true; }
for listing in -t -l; do
  echo "-- velk-tag $listing"
  velk-tag $listing hostile.velk | tee .listing | grep -e TITLE -e NOTE -e vendor
  only_text < .listing
done
echo "-- the JSON and -e: the values as stored"
velk-tag --json hostile.velk | python3 -c 'import json, sys
document = json.load(sys.stdin)
print([document["blocks"][1]["vendor"]] + [tag["value"] for tag in document["tags"]])'
velk-tag -e tags.txt hostile.velk && od -An -c tags.txt
echo "-- a line break refused by -e"
velk-tag -s $'FAKE=x\r\nTITLE=forged' hostile.velk
velk-tag -t hostile.velk | grep FAKE
velk-tag -e broken.txt hostile.velk 2>&1 | only_text
velk-tag -e broken.txt hostile.velk; echo "status $?"
