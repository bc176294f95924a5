# The -S texts are kept in 50000 bytes: each value and its ";" plus a terminator must fit.
long=$(printf '1%.0s' $(seq 49997))
velk -s -S "$long" missing.wav
velk -s -S "${long}1" missing.wav
