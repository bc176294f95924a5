# Re-encoding a VELK stream carries its metadata blocks of unknown types over unchanged, in
# their order, and its pictures, so that --delete-input-file deletes nothing that is not in the
# new file. The seek table and padding are made anew, as before.
source "$CASE_DIR/safety.inc"
make_test_wav --samples 5000 a.wav
make_test_velk --block 9:deadbeef --block 100: --block 126:00ff0102 a.wav x.velk
echo "x.velk:"
blocks x.velk
velk -s --delete-input-file -P 100 x.velk
echo "status $?, x.velk $([ -e x.velk ] && echo kept || echo deleted); x_new.velk:"
blocks x_new.velk
velk -s -d -o y.wav x_new.velk && cmp -s y.wav a.wav && echo "x_new.velk decodes to a.wav"
# A picture: the smallest PNG header velk takes.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde' > p.png
velk -s --picture=p.png -o pictured.velk a.wav
velk -s --delete-input-file pictured.velk
echo "status $?, pictured.velk $([ -e pictured.velk ] && echo kept || echo deleted); pictured_new.velk:"
blocks pictured_new.velk
