# An Ogg edit faulted at every write call, sync and rename, killed or failed with EIO (see
# edit_safety/write_faults.inc): the file is after every fault the old one or the new, tests
# ok, and a failed run leaves no temporary file. The fixture of the include is made an Ogg file.
ogg_cases=$CASE_DIR
CASE_DIR=$CASE_DIR/../edit_safety
source "$CASE_DIR/write_faults.inc"
CASE_DIR=$ogg_cases
velk -s -f --ogg -b 1152 -T ARTIST=old -o base.velk a.wav
row -s ARTIST=new
row --pad=70000
