# The block size follows the LPC order; the preset set the partition orders.
velk -0 -l 8 missing.wav 2>&1 | grep '^options:'
