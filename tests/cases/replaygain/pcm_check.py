"""Checks decoded PCM on its own, without velk, for the ReplayGain cases (numpy: run it with
/usr/bin/python3).

  pcm_check.py header FILE                 checks a WAVE or AIFF header against the file and
                                           prints its format
  pcm_check.py gain PLAIN SCALED DB [HZ]   whether SCALED is PLAIN made DB dB louder (RMS within
                                           0.1 dB; with HZ, of what lies below HZ, where shaped
                                           dither puts little of its noise), and whether it clips
  pcm_check.py tags WAVE:VELK...           whether the ReplayGain tags of each VELK file are the
                                           values the reference analysis of the tests measures in
                                           the WAVE files, as one album
"""
import os
import struct
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # the source tree is not the tests' to write
sys.path.insert(0, os.path.join(HERE, "..", "..", "lib", "replaygain", "data"))
import loudness_reference  # noqa: E402
import velk_blocks  # noqa: E402


def wave(data):
    riff, size, wave_fmt = struct.unpack_from("<4sI8s", data, 0)
    fmt_size, tag, channels, rate, byte_rate, align, bits = struct.unpack_from("<IHHIIHH", data, 16)
    chunk, data_size = struct.unpack_from("<4sI", data, 36)
    width = (bits + 7) // 8
    checks = [riff == b"RIFF", wave_fmt == b"WAVEfmt ", fmt_size == 16, tag == 1, chunk == b"data",
              align == channels * width, byte_rate == rate * align,
              size == data_size + (data_size & 1) + 36, len(data) == 44 + data_size + (data_size & 1)]
    return checks, channels, rate, bits, data_size


def aiff(data):
    form, size, kind = struct.unpack_from(">4sI8s", data, 0)
    comm_size, channels, frames, bits = struct.unpack_from(">IHIH", data, 16)
    exponent, mantissa = struct.unpack_from(">HQ", data, 28)
    rate = round(mantissa * 2.0 ** (exponent - 16383 - 63))
    chunk, ssnd_size, offset, block = struct.unpack_from(">4sIII", data, 38)
    data_size = frames * channels * ((bits + 7) // 8)
    checks = [form == b"FORM", kind == b"AIFFCOMM", comm_size == 18, chunk == b"SSND", offset == 0, block == 0,
              ssnd_size == data_size + 8, size == data_size + (data_size & 1) + 46,
              len(data) == 54 + data_size + (data_size & 1)]
    return checks, channels, rate, bits, data_size


def read_header(path):
    data = open(path, "rb").read()
    kind = "WAVE" if data[:4] == b"RIFF" else "AIFF"
    checks, channels, rate, bits, data_size = (wave if kind == "WAVE" else aiff)(data)
    return data, kind, all(checks), channels, rate, bits, data_size


def samples(path):
    data, kind, _, channels, _, bits, data_size = read_header(path)
    body = np.frombuffer(data, dtype=np.uint8, count=data_size, offset=44 if kind == "WAVE" else 54)
    width = bits // 8
    b = body.reshape(-1, width).astype(np.int64)
    order = range(width) if kind == "WAVE" else reversed(range(width))
    value = sum(b[:, k] << (8 * i) for i, k in enumerate(order))
    if kind == "WAVE" and bits == 8:
        return value - 128, bits
    return np.where(value >= 1 << (bits - 1), value - (1 << bits), value), bits


def power(values, channels, rate, below):
    """The mean square of the interleaved samples, or of their part below `below` Hz."""
    values = values.reshape(-1, channels).T.astype(np.float64)
    if below is None:
        return np.mean(values ** 2)
    spectrum = np.fft.rfft(values, axis=1)
    spectrum[:, np.fft.rfftfreq(values.shape[1], 1.0 / rate) >= below] = 0
    return np.mean(np.fft.irfft(spectrum, values.shape[1], axis=1) ** 2)


def check_tags(pairs):
    """Gains within one 0.01 dB counter of the reference and the rounding of their text, peaks
    as printed."""
    measured = []
    for pair in pairs:
        wave_name, velk_name = pair.split(":")
        values, bits = samples(wave_name)
        _, _, _, channels, rate, _, _ = read_header(wave_name)
        on_16_bits = values.reshape(-1, channels).T.astype(np.float64) * 2.0 ** (16 - bits)
        counters = loudness_reference.window_counters(list(on_16_bits), rate)
        measured.append((velk_name, counters, float(np.max(np.abs(values))) / 2 ** (bits - 1)))
    album_counters = [c for _, counters, _ in measured for c in counters]
    album = (loudness_reference.gain_of(album_counters), max(peak for _, _, peak in measured))
    for velk_name, counters, peak in measured:
        blocks, _ = velk_blocks.read_blocks(velk_name)
        for kind, (gain, expected_peak) in (("TRACK", (loudness_reference.gain_of(counters), peak)), ("ALBUM", album)):
            stored_gain = float(velk_blocks.tag(blocks, f"REPLAYGAIN_{kind}_GAIN").split()[0])
            stored_peak = float(velk_blocks.tag(blocks, f"REPLAYGAIN_{kind}_PEAK"))
            what = "title" if kind == "TRACK" else "album"
            if abs(stored_gain - gain) <= 0.016 and abs(stored_peak - expected_peak) <= 5e-9:
                print(f"{velk_name}: {what} gain and peak as measured apart")
            else:
                print(f"{velk_name}: {what} gain {stored_gain} and peak {stored_peak}, measured apart "
                      f"{gain:.4f} and {expected_peak:.8f}")


def main():
    command = sys.argv[1]
    if command == "header":
        _, kind, valid, channels, rate, bits, data_size = read_header(sys.argv[2])
        width = channels * bits // 8
        print(f"{kind} {'valid' if valid else 'INVALID'}: {channels} channels, {rate} Hz, {bits} bits, "
              f"{data_size // width} samples")
    elif command == "gain":
        plain, _ = samples(sys.argv[2])
        scaled, bits = samples(sys.argv[3])
        expected = float(sys.argv[4])
        below = float(sys.argv[5]) if len(sys.argv) > 5 else None
        _, _, _, channels, rate, _, _ = read_header(sys.argv[2])
        change = 10 * np.log10(power(scaled, channels, rate, below) / power(plain, channels, rate, below))
        band = f" below {below:g} Hz" if below is not None else ""
        if abs(change - expected) <= 0.1:
            print(f"RMS{band} within 0.1 dB of {expected:+.2f} dB")
        else:
            print(f"RMS{band} changed by {change:+.3f} dB, not {expected:+.2f} dB")
        limit = 1 << (bits - 1)
        print("clips" if np.any(scaled >= limit - 1) or np.any(scaled <= -limit) else "no clipping")
    elif command == "tags":
        check_tags(sys.argv[2:])


main()
