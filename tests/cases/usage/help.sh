# -h: banner, usage block and the option summary; no file is touched.
velk -h missing.wav
