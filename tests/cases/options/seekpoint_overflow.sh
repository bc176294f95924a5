# The -S texts are kept in 50000 bytes: each value and its ";" plus a terminator must fit.
# The values here are placeholders, "X;X;...;X".
long=$(printf 'X;%.0s' $(seq 24998))X
velk -s -S "$long" missing.wav
velk -s -S "${long};" missing.wav
