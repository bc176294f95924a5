# Decoding features still to come fail the file with one line and create nothing.
make_test_wav --samples 300 original.wav
make_test_velk original.wav in.velk
velk -s -d --apply-replaygain-which-is-not-lossless in.velk
ls
