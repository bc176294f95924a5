velk -b 8192 missing.wav 2>&1 | grep '^options:'
