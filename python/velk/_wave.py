"""WAVE files for the batch conversion: reading integer PCM (the plain and the extensible
header) in pieces, writing the plain 44-byte header the velk program writes, and the MD5
signature of samples as VELK streams compute it."""

from __future__ import annotations

import hashlib
import struct

import numpy as np

PCM = 1
EXTENSIBLE = 0xFFFE
PCM_SUBFORMAT_TAIL = b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
MAX_WAVE_DATA = 0xFFFFFFFF - 37  # what the 32-bit sizes of a plain file can say, a pad byte too
PAD = b"\x00"  # after a data chunk of odd length
UNSIGNED_TO_SIGNED = bytes((value + 128) & 0xFF for value in range(256))


class WaveError(Exception):
    """The file is not WAVE audio this reader takes; the text says why."""


class WaveReader:
    """The samples of a WAVE file as int32 rows of frames at the stored width.

    ``bits`` is the width stored (the valid bits when fewer are declared and the bits below
    them are zero in every sample, as velk encodes such files); ``frames`` the length;
    ``data_offset`` where the first sample is in the file."""

    def __init__(self, path):
        self.file = open(path, "rb")
        try:
            self._parse()
        except BaseException:
            self.file.close()
            raise

    def _parse(self):
        head = self.file.read(12)
        if len(head) < 12 or head[:4] != b"RIFF" or head[8:12] != b"WAVE":
            raise WaveError("not a WAVE file")
        fmt = None
        while True:
            chunk = self.file.read(8)
            if len(chunk) < 8:
                raise WaveError("no data chunk")
            kind, size = chunk[:4], struct.unpack("<I", chunk[4:])[0]
            if kind == b"fmt ":
                if size < 16 or size > 1024:
                    raise WaveError(f"a format chunk of {size} bytes")
                fmt = self.file.read(size)
                if len(fmt) < size:
                    raise WaveError("the format chunk is cut short")
                if size & 1:
                    self.file.read(1)
            elif kind == b"data":
                if fmt is None:
                    raise WaveError("the data chunk comes before the format chunk")
                self._format(fmt)
                self.data_offset = self.file.tell()
                self.data_size = size - size % self.frame_bytes
                self.frames = self.data_size // self.frame_bytes
                self.frames_left = self.frames
                return
            else:
                self.file.seek(size + (size & 1), 1)

    def _format(self, fmt):
        tag, channels, rate, _, align, container = struct.unpack("<HHIIHH", fmt[:16])
        valid = container
        if tag == EXTENSIBLE:
            if len(fmt) < 40 or fmt[26:40] != PCM_SUBFORMAT_TAIL or struct.unpack("<H", fmt[24:26])[0] != PCM:
                raise WaveError("an extensible format that is not integer PCM")
            valid = struct.unpack("<H", fmt[18:20])[0] or container
        elif tag != PCM:
            raise WaveError(f"format tag {tag:#x} is not integer PCM")
        if container not in (8, 16, 24) or not 4 <= valid <= container:
            raise WaveError(f"{valid}-bit samples in {container} bits are not taken")
        if not 1 <= channels <= 8:
            raise WaveError(f"{channels} channels")
        if align != channels * container // 8:
            raise WaveError("the block alignment does not match the format")
        if rate == 0:
            raise WaveError("a sample rate of 0")
        self.channels, self.sample_rate, self.container, self.bits = channels, rate, container, valid
        self.frame_bytes = align

    def read(self, frames: int) -> np.ndarray:
        """Up to `frames` frames as int32 stored values (fewer at the end); `raw` keeps their
        bytes as the file holds them."""
        frames = min(frames, self.frames_left)
        raw = self.file.read(frames * self.frame_bytes)
        if len(raw) < frames * self.frame_bytes:
            raise WaveError("the data chunk is cut short")
        self.raw = raw
        self.frames_left -= frames
        width = self.container // 8
        if width == 1:
            values = np.frombuffer(raw, np.uint8).astype(np.int32) - 128
        elif width == 2:
            values = np.frombuffer(raw, "<i2").astype(np.int32)
        else:
            triples = np.frombuffer(raw, np.uint8).reshape(-1, 3).astype(np.int32)
            values = triples[:, 0] | (triples[:, 1] << 8) | (triples[:, 2] << 16)
            values = (values << 8) >> 8  # sign-extend from 24 bits
        values = values.reshape(-1, self.channels)
        if self.bits < self.container:
            shift = self.container - self.bits
            if np.any(values & ((1 << shift) - 1)):
                raise WaveError(f"samples declared {self.bits}-bit have bits set below that width")
            values = values >> shift
        return values

    def close(self):
        self.file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


def signature_bytes(values: np.ndarray, bits: int) -> bytes:
    """Samples as the MD5 signature takes them: each as its low (bits + 7) / 8 bytes,
    little-endian, interleaved."""
    width = (bits + 7) // 8
    return values.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :width].tobytes()


class Signature:
    """The MD5 signature of samples given in pieces."""

    def __init__(self, bits: int):
        self.bits = bits
        self.md5 = hashlib.md5()

    def add(self, values: np.ndarray) -> None:
        self.md5.update(signature_bytes(values, self.bits))

    def add_wave_data(self, raw: bytes) -> None:
        """WAVE data whose samples fill their bytes: the signature's bytes as they are, but for
        8-bit samples, which WAVE stores unsigned."""
        self.md5.update(raw.translate(UNSIGNED_TO_SIGNED) if self.bits == 8 else raw)

    def hex(self) -> str:
        return self.md5.hexdigest()


def wave_header(channels: int, sample_rate: int, bits: int, frames: int) -> bytes:
    """The plain 44-byte header for samples of `bits` bits, each in its whole bytes. The RIFF
    size counts the pad byte that follows data of odd length (see PAD)."""
    width = (bits + 7) // 8
    size = frames * channels * width
    if size > MAX_WAVE_DATA:
        raise WaveError("the audio is too large for a plain WAVE file")
    return (b"RIFF" + struct.pack("<I", 36 + size + (size & 1)) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, PCM, channels, sample_rate, sample_rate * channels * width,
                        channels * width, width * 8) + b"data" + struct.pack("<I", size))


def wave_samples(values: np.ndarray, bits: int) -> bytes:
    """Stored samples as WAVE data: left-justified in whole bytes, 8-bit unsigned."""
    width = (bits + 7) // 8
    values = values << (width * 8 - bits)
    if width == 1:
        return (values + 128).astype(np.uint8).tobytes()
    return values.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :width].tobytes()
