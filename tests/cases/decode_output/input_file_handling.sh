# After a good decode the output takes the input's permissions and times, and
# --delete-input-file removes the input; test and analysis modes never delete it.
make_test_wav --samples 3000 original.wav
make_test_velk original.wav in.velk
chmod 640 in.velk
touch -d @1000000000 in.velk
velk -s -t --delete-input-file in.velk
velk -s -a --delete-input-file in.velk
velk -s -d --delete-input-file in.velk
stat -c '%n %a %Y' in.wav
ls
