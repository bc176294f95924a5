# Writes that fail, while decoding or only when the output is closed, fail the file and
# remove the partial output; the input stays. A file size limit stands in for a full disk.
# The output goes out in pieces of 256 KiB: big.velk decodes to more than one.
make_test_wav --samples 100000 big.wav
make_test_velk big.wav big.velk
make_test_wav --samples 700 small.wav
make_test_velk small.wav small.velk
rm big.wav small.wav
trap '' XFSZ
(ulimit -f 8; velk -s -d --delete-input-file big.velk)
echo "status $?"
(ulimit -f 2; velk -s -d --delete-input-file small.velk)  # 2844 bytes, written at the close
echo "status $?"
ls
