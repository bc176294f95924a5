# What a whole-file rewrite gives the new file besides the bytes: extended attributes, owner
# and mode; what it refuses rather than lose them (each failure injected by strace), or rather
# than split a file with two names; a name of 255 bytes; and the leftovers of killed rewrites,
# which are never in the way and stay as they are.
source "$CASE_DIR/edit_safety.inc"
need strace setfattr getfattr
make_test_wav --samples 4000 a.wav
velk -s -b 1152 -T ARTIST=old -o base.velk a.wav
big="-a COMMENT=$(printf '%05000d' 0)"  # more than the padding holds: a rewrite
attributes() { getfattr -d -m '^user\.' --absolute-names "$1" | sed 1d; }

echo "-- extended attributes, owner and mode"
cp base.velk t.velk && chmod 640 t.velk
setfattr -n user.origin -v "the field recorder" t.velk
setfattr -n user.empty t.velk
# Only root can give a file away; as anyone else the owner is ours, and kept just the same.
[ "$(id -u)" -ne 0 ] || chown 1234:5678 t.velk
stat -c '%a %u:%g' t.velk > .owner && stamp t.velk
velk-tag $big t.velk; echo "status $?, $(written t.velk)"
stat -c '%a %u:%g' t.velk | cmp -s - .owner && echo "mode and owner kept"
attributes t.velk

echo "-- an owner, mode or attribute that cannot be given: the file is kept as it was"
for call in fchown fsetxattr fchmod; do
  sums t.velk
  traced -o /dev/null -e inject=$call:error=EPERM velk-tag -s ARTIST=other $big t.velk; echo "$call fails: status $?"
  intact
done
ls

echo "-- a file with two names"
cp base.velk h.velk && ln h.velk other.velk
velk-tag -s ARTIST=linked h.velk; echo "in place: status $?"
velk-tag other.velk
sums h.velk
velk-tag $big h.velk; echo "a rewrite: status $?"
intact
[ h.velk -ef other.velk ] && echo "still one file with $(stat -c %h h.velk) names"
rm other.velk

echo "-- a name of 255 bytes"
long=$(printf 'n%.0s' {1..250}).velk
cp base.velk "$long"
velk-tag $big -s ARTIST=long "$long"; echo "status $?"
velk-tag "$long" | cut -c 1-20
rm "$long"

echo "-- leftovers of killed rewrites"
cp base.velk l.velk
head -c 20000 /dev/zero > l.velk.metadata_edit  # of an older velk-tag
quietly traced -o /dev/null -e inject=rename:signal=KILL velk-tag $big l.velk
ls -d l.velk.metadata_edit-* > .left
velk-tag -s ARTIST=after l.velk; echo "status $?"
velk-tag $big -s ARTIST=rewritten l.velk; echo "status $?"
velk-tag l.velk | cut -c 1-20
[ -s .left ] && ls -d l.velk.metadata_edit-* | cmp -s - .left && echo "the leftover of the killed run is as it was"
stat -c '%n %s' l.velk.metadata_edit
