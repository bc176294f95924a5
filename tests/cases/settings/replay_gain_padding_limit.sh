# -P plus the ReplayGain reserve must still fit the 24-bit length.
velk -P 16777068 --replay-gain missing.wav
