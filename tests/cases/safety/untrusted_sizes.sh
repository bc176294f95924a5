# Size fields that cannot be trusted: a WAVE from a pipe with the sizes streaming writers
# leave (0xFFFFFFFF, 0x7FFFFFFF), a data size larger than the file, a data size of 0 in front
# of the audio. The audio runs to the end of the input and the stream announces the true
# total (0, unknown, on standard output from a pipe, where nothing can be rewritten); seek
# points come from the true length where the output can be rewritten. A total that is still
# missed on standard output fails the encode; a chunk that runs past the end of the input
# fails the file.
source "$CASE_DIR/safety.inc"
make_test_wav --seconds 24 --seed 3 a.wav
velk -s -o a.velk a.wav
echo "from the file: total $(streaminfo_total a.velk), $(seek_points a.velk)"
cp a.wav streamed.wav
put_le32 streamed.wav 4 4294967295
put_le32 streamed.wav 40 4294967295
velk -s -c - < streamed.wav > file.velk
echo "streamed sizes, file on stdin, to stdout: total $(streaminfo_total file.velk), $(seek_points file.velk)"
cat streamed.wav | velk -s -c - > pipe.velk
echo "streamed sizes, pipe, to stdout: total $(streaminfo_total pipe.velk), $(seek_points pipe.velk)"
cat streamed.wav | velk -s -o pipe_to_file.velk -
echo "streamed sizes, pipe, to a file: total $(streaminfo_total pipe_to_file.velk), $(seek_points pipe_to_file.velk)"
put_le32 streamed.wav 40 2147483647
cat streamed.wav | velk -s -c - > half.velk
echo "size 0x7FFFFFFF, pipe, to stdout: total $(streaminfo_total half.velk)"
for f in file pipe pipe_to_file half; do
  velk -s -t $f.velk && velk -s -d -c $f.velk 2>/dev/null | tail -c +45 | cmp -s - <(tail -c +45 a.wav) \
    && echo "$f.velk decodes to the audio of a.wav"
done

# The data size says 0 or more than the file holds: what is there is the audio.
cp a.wav zero.wav
put_le32 zero.wav 40 0
velk -s -c zero.wav > zero.velk; echo "data size 0: status $?, total $(streaminfo_total zero.velk)"
cat zero.wav | velk -s -c - > zero_pipe.velk; echo "data size 0, pipe: status $?"
velk -s -d -c zero_pipe.velk 2>/dev/null | tail -c +45 | cmp -s - <(tail -c +45 a.wav) && echo "zero_pipe.velk decodes to the audio"
head -c 1000044 a.wav > short.wav
velk -s -c --delete-input-file short.wav > short.velk; echo "data size beyond the file: status $?, total $(streaminfo_total short.velk)"
ls short.wav

# The data size says too little: the audio after it is not taken for chunks.
cp a.wav small.wav
put_le32 small.wav 40 1000
velk -s -f --delete-input-file small.wav; echo "data size too small: status $?"
ls small.*

# An AIFF whose COMM chunk announces more frames than there are.
velk -s -d -o a.aiff a.velk
put_be32 a.aiff 4 8000046
put_be32 a.aiff 22 2000000
put_be32 a.aiff 42 8000008
velk -s -c a.aiff > aiff.velk; echo "AIFF announcing too much, to stdout: status $?"
velk -s -f --delete-input-file a.aiff; echo "AIFF announcing too much, to a file: status $?, total $(streaminfo_total a.velk)"
ls a.aiff
