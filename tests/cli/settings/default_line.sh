# No preset and no -b.
velk  missing.wav 2>&1 | grep '^options:'
