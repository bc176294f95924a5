# -t checks a good stream, says "ok" and writes nothing, also when -a asks for analysis.
make_test_wav --samples 5000 in.wav
make_test_velk in.wav in.velk
rm in.wav
velk -t in.velk
velk -s -t -a in.velk && echo "with -a: tested"
ls
