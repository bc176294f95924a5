# Room for the ReplayGain tags comes on top of -P.
velk --replay-gain -P 0 missing.wav 2>&1 | grep '^options:'
