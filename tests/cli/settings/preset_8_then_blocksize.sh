# Presets never touch the block size.
velk -8 -b 1152 missing.wav 2>&1 | grep '^options:'
