velk --super-secret-totally-impractical-compression-level --delete-input-file --sector-align --ogg -V -M -q 7 missing.wav 2>&1 | grep '^options:'
