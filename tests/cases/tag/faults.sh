# What velk-tag refuses, and that a refused or failed edit leaves the file exactly as it was
# with nothing left beside it: a full disk under a whole-file rewrite (a file size limit stands
# in for it), a folder that takes no new file (an edit that fits the padding still goes in
# place), a file that may not be written, files that are not VELK streams, damaged metadata,
# and blocks over 16 MiB; a leftover where a rewrite's temporary file once went is no obstacle.
# A link is followed: the file it names is edited and the link stays.
source "$CASE_DIR/tag.inc"
make_test_wav --samples 100000 a.wav
velk -s -b 4608 -T ARTIST=Someone -o a.velk a.wav
keep a.velk
sums a.velk a.wav
big="-a COMMENT=$(printf '%05000d' 0)"  # more than the padding can take

echo "-- a disk that fills during a rewrite"
trap '' XFSZ
(ulimit -f 16; velk-tag $big a.velk); echo "status $?"
(ulimit -f 16; velk-tag --rewrite -s ARTIST=Other a.velk); echo "--rewrite: status $?"
intact
ls

# Root is not stopped by permission bits: the edits of a folder and file it may not write are
# made by nobody then.
as_user() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi; }
folder=$(mktemp -d)
chmod 755 "$folder"
cp a.velk "$folder/a.velk"
echo "-- a folder that takes no new file"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$folder/a.velk" || chmod a-w "$folder"
(cd "$folder" && sha256sum a.velk > ../sums.$$ && as_user velk-tag $big a.velk; echo "status $?"
 sha256sum -c --quiet ../sums.$$ && echo "file intact"
 as_user velk-tag -s ARTIST=Other a.velk && as_user velk-tag a.velk && echo "in place: $(ls)")
echo "-- a file that may not be written"
chmod u+w "$folder" && chown "$(id -u):$(id -g)" "$folder/a.velk" && chmod 444 "$folder/a.velk"
[ "$(id -u)" -ne 0 ] || chmod 755 "$folder"
(cd "$folder" && sha256sum a.velk > ../sums.$$ && as_user velk-tag -s ARTIST=Third a.velk; echo "status $?"
 as_user velk-tag $big a.velk; echo "status $?"
 sha256sum -c --quiet ../sums.$$ && echo "file intact: $(ls)")
chmod -R u+w "$folder" && rm -rf "$folder" "$folder/../sums.$$"

echo "-- not VELK streams"
printf 'OggS\0\2' > ogg.velk
printf 'just text\n' > text.velk
: > empty.velk
mkdir folder.velk
head -c 40 a.velk > cut.velk              # cut inside STREAMINFO
python3 "$CASE_DIR/fixtures.py" long a.velk long.velk
python3 "$CASE_DIR/fixtures.py" second-info a.velk twice.velk
python3 "$CASE_DIR/fixtures.py" info-second a.velk swapped.velk
cp a.velk count.velk                       # a comment count beyond the block
printf '\377' | dd of=count.velk bs=1 seek=$((4 + 38 + 4 + 4 + 32 + 3)) conv=notrunc status=none
sums ogg.velk text.velk empty.velk cut.velk long.velk twice.velk swapped.velk count.velk a.wav
for f in a.wav ogg.velk text.velk empty.velk folder.velk missing.velk /dev/null cut.velk long.velk twice.velk \
         swapped.velk count.velk; do
  velk-tag -l $f; echo "listing $f: status $?"
  velk-tag -a A=b $f 2> /dev/null; echo "editing $f: status $?"
done
velk-tag -a A=b a.velk cut.velk; echo "a good file and a bad one: status $?"
velk-tag a.velk
intact
ls

echo "-- a leftover where an older velk-tag put its temporary file: not in the way, not followed"
echo "someone's" > other.txt && ln -s other.txt a.velk.metadata_edit
cp a.velk leftover.velk
velk-tag $big a.velk; echo "status $?"
cat other.txt
cp leftover.velk a.velk && rm a.velk.metadata_edit other.txt leftover.velk

echo "-- blocks over 16 MiB"
head -c 9000000 /dev/zero | tr '\0' 'x' | sed 's/^/HUGE=/' > huge.txt
sums a.velk
velk-tag -i huge.txt -i huge.txt a.velk; echo "status $?"
velk-tag -i huge.txt a.velk && velk-tag -i huge.txt a.velk; echo "status $?"
velk-tag -r HUGE a.velk && echo "HUGE removed"
rm huge.txt

echo "-- a link: the file it names is edited, the link stays"
ln -s a.velk link.velk
velk-tag $big -s ARTIST=Linked link.velk && [ -L link.velk ] && velk-tag link.velk | cut -c 1-20
unchanged a.velk
ls
