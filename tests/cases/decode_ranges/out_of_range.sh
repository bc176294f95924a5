# A range the stream cannot give fails the file before anything is written, and no output
# stays behind.
make_test_wav --samples 1000 original.wav
make_test_velk original.wav in.velk
make_test_velk --no-total original.wav none.velk
refused() { velk -s -d "$@" && echo "accepted: $*"; }
refused --skip=1000 in.velk
refused --skip=100 --until=100 in.velk
refused --skip=100 --until=-950 in.velk
refused --until=1001 in.velk
refused --skip=1 none.velk
refused --until=+5 none.velk
refused --skip=99:00 in.velk
ls
