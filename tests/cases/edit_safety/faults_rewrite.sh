# Edits through a new file, each faulted at every write call, sync and rename (see
# write_faults.inc): tags that outgrow the padding, and --rewrite.
source "$CASE_DIR/write_faults.inc"
printf 'HUGE=%s\n' "$(head -c 6000 /dev/zero | tr '\0' h)" > huge.txt
row -i huge.txt
row --rewrite -s ARTIST=new
