velk --no-padding missing.wav 2>&1 | grep '^options:'
