# --residual-gnuplot writes one statistics script per subframe and one over the whole file;
# the verbatim subframe has no residuals and gives empty statistics, not NaN.
make_test_wav --rate 8000 --channels 1 --bits 8 --samples 20 --signal sine in.wav
make_test_velk --blocksize 16 in.wav in.velk
velk -s -a --residual-gnuplot in.velk
ls
echo "== f000000.s0.gp"; cat f000000.s0.gp
echo "== f000001.s0.gp"; cat f000001.s0.gp
cmp f000000.s0.gp all && echo "all: as frame 0"
