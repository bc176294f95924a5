# -a describes every frame of a small stereo stream: its header, and per subframe the type,
# predictor order, partition order and warm-up samples.
make_test_wav --rate 8000 --samples 40 --seed 3 in.wav
make_test_velk --blocksize 16 in.wav in.velk
velk -s -a in.velk
cat in.ana
