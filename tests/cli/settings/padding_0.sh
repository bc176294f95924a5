velk -P 0 missing.wav 2>&1 | grep '^options:'
