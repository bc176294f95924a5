# Verbosity 0 silences even the short usage.
on_terminal stdin velk --totally-silent
