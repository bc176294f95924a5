# With all five format options raw input goes to the encoder; --force-raw-format reads no header.
printf 'abcd' > x.raw
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > song.wav
velk -s --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 x.raw
velk -s -f --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 song.wav
ls *.velk
