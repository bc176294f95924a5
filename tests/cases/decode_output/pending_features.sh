# Decoding features still to come fail the file with one line and create nothing.
make_test_wav --samples 300 original.wav
make_test_velk original.wav in.velk
cp in.velk in.ogg
velk -s -d in.ogg
velk -s -d --ogg in.velk
ls
