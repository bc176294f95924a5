# The tag text is read in the locale's character set: UTF-8 passes, ASCII refuses it.
velk -s -T 'TITLE=cafÃ©' missing.wav
LC_ALL=C velk -s -T 'TITLE=cafÃ©' missing.wav
