# To standard output the header is exact when the stream gives its sample total. Without a
# total, a file gets its sizes fixed at the end (pad byte included), while standard output
# gets the warning and sizes of 0.
make_test_wav --samples 3001 --channels 2 in.wav
make_test_velk in.wav in.velk
velk -s -d -c in.velk > out.wav
cmp in.wav out.wav && echo "stdout: same"
make_test_velk --no-total in.wav none.velk
velk -s -d none.velk
cmp in.wav none.wav && echo "no total, file: same"
velk -s -d --force-aiff-format -o known.aiff in.velk
velk -s -d --force-aiff-format none.velk
cmp known.aiff none.aiff && echo "no total, AIFF file: same"
velk -s -d -c none.velk > piped.wav
cmp <(tail -c +45 in.wav) <(tail -c +45 piped.wav) && echo "no total, stdout: same samples"
od -An -tx1 -j 4 -N 4 piped.wav
od -An -tx1 -j 40 -N 4 piped.wav
make_test_wav --bits 8 --channels 3 --samples 1001 odd.wav
make_test_velk --no-total odd.wav odd.velk
velk -s -d -o odd_out.wav odd.velk
cmp odd.wav odd_out.wav && echo "odd, no total: same"
