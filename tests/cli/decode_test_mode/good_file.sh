# -t checks a good stream, says "ok" and writes nothing, even where a file of the output's
# name exists.
make_test_wav --samples 5000 in.wav
make_test_velk in.wav in.velk
rm in.wav
velk -t in.velk
ls
