# Parsing goes on after a problem, so all of them are reported.
velk -9 -P -1 --bogus --endian=x --sign=x a.wav
