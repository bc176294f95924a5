# -v before -H before -h; nothing else is printed.
velk -h -v
velk -H -v -h
