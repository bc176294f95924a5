# Edits that fit the padding, each faulted at every write call, sync and rename (see
# write_faults.inc): one whose changed bytes lie within a page goes in place in one write call;
# one that changes more than a page goes through a new file.
source "$CASE_DIR/write_faults.inc"
printf 'WIDE=%s\n' "$(head -c 4500 /dev/zero | tr '\0' w)" > wide.txt
row -s ARTIST=new
row -i wide.txt
