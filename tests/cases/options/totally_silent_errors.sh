# At verbosity 0 not even a usage error is printed.
velk --totally-silent -9 --bogus a.wav
