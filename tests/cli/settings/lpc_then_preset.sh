velk -l 4 -8 missing.wav 2>&1 | grep '^options:'
