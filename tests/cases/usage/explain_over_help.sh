# -H wins over -h.
velk -H -h
