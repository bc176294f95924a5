printf 'abcd' > x.raw
velk -s --endian=little --sign=signed --channels=2 --bps=16 x.raw
