# An output that cannot be created fails the file with the advice; nothing is left, the input stays.
"$BUILD_DIR/make_test_wav" --samples 100 a.wav
touch plain
velk -s --delete-input-file -o missing/a.velk a.wav
velk -s --delete-input-file --output-prefix=plain/ a.wav
status=$?
ls
exit $status
