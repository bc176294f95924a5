# A PADDING block's length has 24 bits.
velk -P 16777216 a.wav
