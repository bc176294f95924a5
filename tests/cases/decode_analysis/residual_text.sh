# --residual-text adds the Rice parameters and every residual. The 8-bit sine starts
# 6 25 44 61 77 90 ..., so order-3 fixed prediction leaves x[n] - 3x[n-1] + 3x[n-2] - x[n-3]:
# -2 1 -2 1 ...; the last, short frame is verbatim.
make_test_wav --rate 8000 --channels 1 --bits 8 --samples 20 --signal sine in.wav
make_test_velk --blocksize 16 in.wav in.velk
velk -s -a --residual-text in.velk
cat in.ana
