# RF64 input of a few seconds with a real ds64 chunk; a ds64 data size beyond what the file
# holds (5 GiB), taken as far as the input goes with the true total written; and WAVE output
# beyond 4 GiB, tested with a stream whose STREAMINFO announces 2^31 samples: the header is
# RF64 with an INFO line, never a wrapped size, and the sizes are the true ones at the end.
source "$CASE_DIR/pcm_forms.inc"
make_test_wav --seconds 3 --container rf64 in.wav
make_test_wav --seconds 3 plain.wav
velk -s in.wav && velk -s -d -o out.wav in.velk && cmp out.wav plain.wav && echo "RF64: the audio, total $(streaminfo_total in.velk)"
cat in.wav | velk -s -o pipe.velk - && echo "RF64 from a pipe: total $(streaminfo_total pipe.velk)"

cp in.wav big.wav
put_le32 big.wav 28 1073741824  # the ds64 data size: 0x140000000 bytes
put_le32 big.wav 32 1
velk -s --delete-input-file big.wav; echo "5 GiB announced: status $?, total $(streaminfo_total big.velk)"
ls big.wav
cat big.wav | velk -s -o big_pipe.velk -; echo "5 GiB announced, from a pipe: status $?, total $(streaminfo_total big_pipe.velk)"

cp in.velk huge.velk
printf '\x80\x00\x00\x00' | dd of=huge.velk bs=1 seek=22 conv=notrunc status=none  # 2^31 samples
velk -s -d -o huge.wav huge.velk; echo "2^31 samples announced: status $?"
ls huge.*
velk -s -d -F -o huge.wav huge.velk; echo "the same with -F: status $?"
echo "$(head -c 4 huge.wav): RIFF and data sizes$(od -An -tx4 -j 4 -N 4 huge.wav)$(od -An -tx4 -j 76 -N 4 huge.wav)," \
  "ds64 sizes$(od -An -tu8 -j 20 -N 24 huge.wav)"
velk -s huge.wav -o back.velk && velk -s -d -o back.wav back.velk && cmp back.wav plain.wav &&
  echo "the RF64 output encodes to the same audio"
