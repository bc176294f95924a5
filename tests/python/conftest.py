"""What the Python tests share: the programs of the build, an independent WAVE reader, and
sample files made by the velk program."""

import io
import os
import subprocess
import sys

import numpy as np
import pytest

BUILD = os.environ.get("VELK_TOOLS", os.path.join(os.path.dirname(__file__), "..", "..", "build", "release"))
VELK = os.environ.get("VELK_PROGRAM", os.path.join(BUILD, "velk"))
MAKE_WAV = os.path.join(BUILD, "make_test_wav")
sys.path.insert(0, os.path.join(BUILD, "python"))


def run_velk(*args, **kwargs):
    """Runs the velk program quietly; its result, checked."""
    return subprocess.run([VELK, "-s", *map(str, args)], check=True, capture_output=True, **kwargs)


def make_wav(path, channels=2, bits=16, rate=8000, samples=3000, seed=1, signal="music"):
    subprocess.run([MAKE_WAV, "--channels", str(channels), "--bits", str(bits), "--rate", str(rate),
                    "--samples", str(samples), "--seed", str(seed), "--signal", signal, str(path)], check=True)
    return path


def wav_samples(path):
    """The samples of a plain PCM WAVE file as int32 rows of frames, and its width and rate."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    at, fmt, body = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], "little")
        if kind == b"fmt ":
            fmt = data[at + 8:at + 8 + size]
        elif kind == b"data":
            body = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    channels = int.from_bytes(fmt[2:4], "little")
    rate = int.from_bytes(fmt[4:8], "little")
    bits = int.from_bytes(fmt[14:16], "little")
    width = (bits + 7) // 8
    raw = np.frombuffer(body, np.uint8).reshape(-1, width).astype(np.int64)
    values = sum(raw[:, b] << (8 * b) for b in range(width))
    if bits == 8:
        values = values - 128  # 8-bit WAVE is unsigned
    else:
        values = np.where(values >= 1 << (bits - 1), values - (1 << bits), values)
    return values.reshape(-1, channels).astype(np.int32), bits, rate


class ReadOnly:
    """A file object with read() alone, which never seeks."""

    def __init__(self, data):
        self.stream = io.BytesIO(data)

    def read(self, size=-1):
        return self.stream.read(size)


@pytest.fixture
def sample(tmp_path):
    """A function making a WAVE file and the velk program's encoding of it: (wav, velk)."""
    def make(name="s", channels=2, bits=16, rate=8000, samples=3000, seed=1, args=(), signal="music"):
        wav = make_wav(tmp_path / f"{name}.wav", channels, bits, rate, samples, seed, signal)
        encoded = tmp_path / f"{name}.velk"
        run_velk(*args, "-f", "-o", encoded, wav)
        return wav, encoded
    return make
