velk -s --replay-gain --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 - < /dev/null
