# Options without file names still give the short usage.
velk -s -V -8
