# A parse problem ends the run before any text is printed.
velk -v --bogus
