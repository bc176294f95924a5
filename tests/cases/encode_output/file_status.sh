# The output gets the input's permissions and times; --delete-input-file removes the input
# after its success.
"$BUILD_DIR/make_test_wav" --samples 1000 a.wav
chmod 640 a.wav
touch -d @981173106 a.wav
velk -s a.wav && stat -c '%a %Y' a.velk
velk -s -f --delete-input-file a.wav
ls
