# The containers' headers as written for a 16-bit stereo stream at 44100 Hz, and the end of
# an 8-bit mono file with an odd sample count: one zero pad byte, counted by the RIFF and FORM
# sizes only. 8-bit WAVE samples are unsigned, 8-bit AIFF samples signed.
make_test_wav --samples 100 --signal silence stereo_in.wav
make_test_velk stereo_in.wav stereo.velk
velk -s -d stereo.velk
velk -s -d --force-aiff-format stereo.velk
echo WAVE; head -c 44 stereo.wav | od -An -tx1 -v
echo AIFF; head -c 54 stereo.aiff | od -An -tx1 -v
make_test_wav --bits 8 --channels 1 --samples 3 --signal silence mono_in.wav
make_test_velk mono_in.wav mono.velk
velk -s -d mono.velk
velk -s -d --force-aiff-format mono.velk
echo WAVE; od -An -tx1 -v mono.wav
echo AIFF; od -An -tx1 -v mono.aiff
