# A stream on standard input decodes to standard output or to a named file, skipping too
# (decode_ranges/skip_from_stdin has the forms of standard input).
make_test_wav --samples 5000 original.wav
make_test_velk original.wav in.velk
velk -s -d - < in.velk | cmp - original.wav && echo "to standard output: same"
velk -s -d -o out.wav - < in.velk && cmp out.wav original.wav && echo "to a file: same"
velk -s -d --skip=100 -o skipped.wav - < in.velk
echo "status $?"
velk -s -d --skip=100 -o skipped_file.wav in.velk && cmp skipped.wav skipped_file.wav && echo "skipped: same"
rm skipped_file.wav
velk -s -d -o no/such/folder/x.wav in.velk
echo "status $?"
ls
