# Presets never touch the block size.
velk -b 1152 -8 missing.wav 2>&1 | grep '^options:'
