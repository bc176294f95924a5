# A failed or refused edit of an Ogg file leaves it exactly as it was, with nothing beside it:
# a disk that fills during the rewrite (a file size limit stands in for it), a folder that
# takes no new file (which an Ogg edit always needs), and damaged header pages: a page whose
# checksum is wrong, a block whose length disagrees with its packet, a stream cut short inside
# its header pages.
source "$CASE_DIR/../tag/tag.inc"
pages() { python3 "$CASE_DIR/ogg_pages.py" "$@"; }
make_test_wav --samples 100000 a.wav
velk -s --ogg -b 4608 -T ARTIST=Someone -o a.ogg a.wav
sums a.ogg

echo "-- a disk that fills during the rewrite"
trap '' XFSZ
(ulimit -f 40; velk-tag -s ARTIST=Other a.ogg); echo "status $?"
intact
ls

as_user() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi; }
folder=$(mktemp -d)
chmod 755 "$folder"
cp a.ogg "$folder/a.ogg"
echo "-- a folder that takes no new file"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$folder/a.ogg" || chmod a-w "$folder"
(cd "$folder" && sha256sum a.ogg > ../sums.$$ && as_user velk-tag -s ARTIST=Other a.ogg; echo "status $?"
 sha256sum -c --quiet ../sums.$$ && echo "file intact: $(ls)")
chmod -R u+w "$folder" && rm -rf "$folder" "$folder/../sums.$$"

echo "-- damaged header pages"
pages flip a.ogg 1 20 bad_sum.ogg            # the comment page, its checksum now wrong
pages flip a.ogg 1 2 bad_length.ogg seal     # the comment block's length, the page sealed again
head -c 100 a.ogg > cut.ogg                  # inside the comment page
sums bad_sum.ogg bad_length.ogg cut.ogg
for f in bad_sum.ogg bad_length.ogg cut.ogg; do
  velk-tag -l $f; echo "listing $f: status $?"
  velk-tag -s A=b $f 2> /dev/null; echo "editing $f: status $?"
done
intact
ls
