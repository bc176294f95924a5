# Re-encoding a VELK stream carries its metadata blocks of unknown types over unchanged, in
# their order, so that --delete-input-file deletes nothing that is not in the new file. The
# seek table and padding are made anew, as before.
source "$CASE_DIR/safety.inc"
make_test_wav --samples 5000 a.wav
make_test_velk --block 9:deadbeef --block 100: --block 126:00ff0102 a.wav x.velk
echo "x.velk:"
blocks x.velk
velk -s --delete-input-file -P 100 x.velk
echo "status $?, x.velk $([ -e x.velk ] && echo kept || echo deleted); x_new.velk:"
blocks x_new.velk
velk -s -d -o y.wav x_new.velk && cmp -s y.wav a.wav && echo "x_new.velk decodes to a.wav"
