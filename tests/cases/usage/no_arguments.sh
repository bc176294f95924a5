# No file names, at a terminal: the short usage, status 0 (usage/no_file_name has the input
# that is not a terminal).
on_terminal stdin velk
