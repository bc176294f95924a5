velk --replay-gain --no-padding missing.wav 2>&1 | grep -E '^(NOTE|options)'
