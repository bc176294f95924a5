velk -r 5 missing.wav 2>&1 | grep '^options:'
