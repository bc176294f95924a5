velk -r 2,5 missing.wav 2>&1 | grep '^options:'
