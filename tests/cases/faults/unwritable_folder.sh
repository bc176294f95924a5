# An output folder that cannot be written: a read-only file system (/proc takes no new files,
# not even from root) and a "folder" that is a regular file. Encoding and decoding fail at
# once with the reason, create nothing, and keep the input even with --delete-input-file.
# Permission bits do not stop root, so a folder without write permission is only tried when
# the tests do not run as root; it must then fail in the same way.
source "$CASE_DIR/faults.inc"
inputs
touch plain
for folder in /proc plain; do
  velk -s --delete-input-file -o $folder/a.velk a.wav; echo "encode into $folder: status $?"
  velk -s -d --delete-input-file -o $folder/a.wav a.velk; echo "decode into $folder: status $?"
done
if [ "$(id -u)" -ne 0 ]; then
  mkdir locked && chmod a-w locked
  velk -s --delete-input-file -o locked/a.velk a.wav 2> locked.err && echo "encode into a read-only folder succeeded"
  velk -s -d --delete-input-file -o locked/a.wav a.velk 2>> locked.err && echo "decode into a read-only folder succeeded"
  grep -q ERROR_OPENING_FILE locked.err && grep -q "can't open output file locked/a.wav" locked.err \
    || echo "a read-only folder gives other messages"
  [ -z "$(ls locked)" ] || echo "the read-only folder received files"
  chmod u+w locked && rm -r locked locked.err
fi
rm plain
intact
left
