on_terminal stdin velk
