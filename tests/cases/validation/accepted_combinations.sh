# Combinations the checks let through reach the files.
make_test_wav --samples 100 in.wav
make_test_velk in.wav a.velk
cp a.velk b.velk
rm in.wav
velk -s -d --cuesheet=c.cue a.velk b.velk
velk -s --sector-align --channels=2 --bps=16 --sample-rate=44100 missing.wav
velk -s --replay-gain --channels=2 --sample-rate=22050 missing.wav
velk -s -a --skip=10 --until=+5 a.velk
velk -s -d --force-raw-format --endian=little --sign=unsigned a.velk
ls
