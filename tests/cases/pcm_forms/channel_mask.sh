# A channel mask other than the stream's order (5.1 with side channels, 0x60F): refused with
# the mask and the channel count named, and the input stays even with --delete-input-file;
# --channel-map=none encodes the channels in file order and says so.
make_test_wav --seconds 1 --bits 24 --channels 6 --extensible --mask 1551 side.wav
velk -s --delete-input-file side.wav; echo "status $?"
ls
velk -s --channel-map=none side.wav; echo "with --channel-map=none: status $?"
make_test_wav --seconds 1 --bits 24 --channels 6 plain.wav
velk -s -d -o out.wav side.velk && cmp out.wav plain.wav && echo "the channels in file order, the audio unchanged"
