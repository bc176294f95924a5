velk -s --sector-align --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 - < /dev/null
velk -s --sector-align --input-size=2352 --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o x.velk - < /dev/null
