# encode_switching.py OUT.wav SECONDS: 16-bit stereo at 44.1 kHz whose best channel assignment
# changes every few thousand samples (the same sound in both channels, unrelated sounds, one
# channel silent, one channel the other's negative), for the adaptive stereo choice of -M.
import math
import random
import struct
import sys
import wave

out, seconds = sys.argv[1], float(sys.argv[2])
n = int(44100 * seconds)
rng = random.Random(11)
frames = bytearray()
kind, left_in_kind = 0, 0
phase = [0.0, 0.0]
for i in range(n):
    if left_in_kind == 0:
        kind = (kind + 1) % 4
        left_in_kind = rng.randint(700, 9000)
    left_in_kind -= 1
    phase[0] += 2 * math.pi * 220 / 44100
    phase[1] += 2 * math.pi * 331 / 44100
    left = int(9000 * math.sin(phase[0]) + 3000 * math.sin(3.1 * phase[0]) + rng.randint(-300, 300))
    other = int(8000 * math.sin(phase[1]) + rng.randint(-2000, 2000))
    right = {0: left + rng.randint(-2, 2), 1: other, 2: 0, 3: -left}[kind]
    frames += struct.pack('<hh', max(-32768, min(32767, left)), max(-32768, min(32767, right)))
with wave.open(out, 'wb') as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(bytes(frames))
