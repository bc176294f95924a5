# The settings line names the extra effort level when there is one; -x 0 and --extra are -x.
velk -8 -x 3 missing.wav 2>&1 | grep '^options:'
velk --extra=6 missing.wav 2>&1 | grep '^options:'
velk -x 0 missing.wav 2>&1 | grep '^options:'
