# A reader of standard output that stops early ends the decode quietly and successfully; the
# input stays even with --delete-input-file, since not everything was written.
make_test_wav --samples 200000 --signal sine in.wav
make_test_velk in.wav in.velk
rm in.wav
velk -s -d -c in.velk | head -c 1000 | wc -c
echo "status ${PIPESTATUS[0]}"
velk -s -d -c --delete-input-file in.velk | head -c 1000 > /dev/null
echo "status ${PIPESTATUS[0]}"
ls
velk -s -a -c in.velk | head -c 10
echo
echo "status ${PIPESTATUS[0]}"
