# No file names: the short usage, status 0.
velk
