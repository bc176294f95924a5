# Verbosity 0 silences even the short usage.
velk --totally-silent
