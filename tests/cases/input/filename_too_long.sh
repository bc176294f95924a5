# The output name must fit 4095 characters.
velk -s "$(printf 'a%.0s' $(seq 4091)).wav"
