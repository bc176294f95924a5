# Odd-sized chunks before the format chunk and after the data, each followed by its pad byte,
# and odd data (8-bit mono, an odd number of samples) with its own: the chunks are skipped with
# a warning each, from a file and from a pipe, in WAVE, RF64 and AIFF, and the audio comes
# through exactly.
make_test_wav --samples 4001 --bits 8 --channels 1 plain.wav
make_test_wav --samples 4001 --bits 8 --channels 1 --chunk-before 7 --chunk-after 9 in.wav
make_test_wav --samples 4001 --bits 8 --channels 1 --container rf64 --chunk-before 3 --chunk-after 1 in64.wav
make_test_wav --samples 4001 --bits 8 --channels 1 --container aiff --chunk-before 5 --chunk-after 3 in.aiff
for input in in.wav in64.wav in.aiff; do
  velk -s -f -o file.velk $input && velk -s -d -f -o out.wav file.velk && cmp out.wav plain.wav &&
    echo "$input from the file: the audio"
  cat $input | velk -s -f -o pipe.velk - && velk -s -d -f -o out.wav pipe.velk && cmp out.wav plain.wav &&
    echo "$input from a pipe: the audio"
done
