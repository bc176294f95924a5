# Streams the output cannot take fail the file and leave no output behind: 32-bit samples, a
# frame whose channel count differs from STREAMINFO, a reserved subframe type (with the advice
# to look at the vendor string), a file that is no stream (even decoding through errors), a
# missing one.
make_test_wav --samples 3000 original.wav
make_test_velk original.wav wide.velk
printf '\x43' | dd of=wide.velk bs=1 seek=20 conv=notrunc 2>/dev/null  # STREAMINFO: 32 bits per sample
velk -s -d wide.velk
make_test_velk original.wav mono.velk
printf '\x40' | dd of=mono.velk bs=1 seek=20 conv=notrunc 2>/dev/null  # STREAMINFO: 1 channel
velk -s -d mono.velk
make_test_velk original.wav reserved.velk
printf '\x04' | dd of=reserved.velk bs=1 seek=92 conv=notrunc 2>/dev/null  # first subframe: type 2
velk -s -d reserved.velk
# The advice names a command that exists and lists the vendor string; from standard input it
# asks for the stream to be saved first.
velk-tag -l reserved.velk | grep vendor
velk -s -d -c - < reserved.velk > /dev/null
printf 'RIFF and nothing else' > junk.velk
velk -s -d junk.velk
cp original.wav wave.velk
velk -s -F -d wave.velk
velk -s -d missing.velk
ls
