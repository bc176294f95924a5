printf 'abcd' > x.raw
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > a.wav
velk -s --input-size=4 --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 x.raw
velk -s --input-size=4 a.wav
# From standard input the size is believed; an input that ends sooner only warns.
velk -s --input-size=4 --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o x.velk - < /dev/null
