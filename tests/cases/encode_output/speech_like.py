"""speech_like.py OUT.wav SAMPLES [RATE]: mono 16-bit WAVE that sounds like speech to a block
splitter: voiced syllables of a few harmonics whose pitch glides, hissed consonants and pauses of
near silence, each of a random length, so that frames of many sizes come out."""
import math
import random
import struct
import sys

out, count = sys.argv[1], int(sys.argv[2])
rate = int(sys.argv[3]) if len(sys.argv) > 3 else 16000
rand = random.Random(29)
samples = []
while len(samples) < count:
    kind = rand.choice(("voiced", "voiced", "hiss", "pause"))
    length = int(rate * rand.uniform(0.04, 0.3))
    pitch, glide, loud = rand.uniform(90, 240), rand.uniform(-0.4, 0.4), rand.uniform(2000, 12000)
    phase = 0.0
    for i in range(length):
        envelope = math.sin(math.pi * i / length)
        if kind == "voiced":
            phase += 2 * math.pi * pitch * (1 + glide * i / length) / rate
            value = loud * envelope * sum(math.sin(k * phase) / k for k in (1, 2, 3, 5))
        elif kind == "hiss":
            value = loud * 0.3 * envelope * rand.gauss(0, 1)
        else:
            value = rand.gauss(0, 8)
        samples.append(max(-32768, min(32767, int(value))))
samples = samples[:count]
data = struct.pack("<%dh" % count, *samples)
header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 1, rate,
                     rate * 2, 2, 16, b"data", len(data))
open(out, "wb").write(header + data)
