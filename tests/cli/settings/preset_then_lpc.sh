velk -8 -l 4 missing.wav 2>&1 | grep '^options:'
