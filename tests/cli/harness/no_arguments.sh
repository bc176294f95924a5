velk
