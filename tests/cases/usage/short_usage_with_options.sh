# Options without file names, at a terminal, still give the short usage.
on_terminal stdin velk -s -V -8
