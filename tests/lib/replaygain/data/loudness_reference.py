#!/usr/bin/python3
"""Reference loudness values for the analysis tests, computed apart from the library.

Usage: loudness_reference.py OUTDIR

Writes OUTDIR/NAME.raw (16-bit little-endian interleaved samples) for every test title and
OUTDIR/expected.tsv with one line per title and per album:
  title NAME RATE CHANNELS SAMPLES GAIN PEAK
  album NAME GAIN PEAK TITLE,TITLE,...

The equal-loudness filter is applied in the frequency domain (the product of both stages'
responses on a long FFT, the signal padded with enough zeros for the responses to die out)
rather than as a recursion, in double precision with the coefficients rounded to 32-bit floats
as the analyser keeps them. The gain: 50 ms windows, the mean square of both channels,
1000 * log10 in 0.01 dB counters, and 64.82 dB minus the loudness 5 % of the windows reach.
"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "src", "lib", "replaygain", "equal_loudness_filters.tsv"))
COUNTERS = 12000
NO_WINDOWS = -24601.0


def load_filters():
    filters = {}
    with open(TABLE, encoding="utf-8") as source:
        for line in source:
            if line.startswith("#") or not line.strip():
                continue
            rate, stage, kind, values = line.rstrip("\n").split("\t")
            coefficients = np.array([float(v) for v in values.split()], dtype=np.float32).astype(np.float64)
            filters.setdefault(int(rate), {})[(stage, kind)] = coefficients
    return filters


FILTERS = load_filters()


def response_length(a):
    """Samples after which the recursive part has decayed below 1e-18 of its start."""
    radius = max(abs(np.roots(a)))
    assert radius < 1.0, "unstable filter"
    return int(math.ceil(math.log(1e-18) / math.log(radius)))


def equal_loudness(x, rate):
    f = FILTERS[rate]
    stages = [(f[("stage1", "b")], f[("stage1", "a")]), (f[("stage2", "b")], f[("stage2", "a")])]
    pad = sum(response_length(a) for _, a in stages)
    size = 1 << int(math.ceil(math.log2(len(x) + pad)))
    spectrum = np.fft.rfft(x, size)
    for b, a in stages:
        spectrum *= np.fft.rfft(b, size) / np.fft.rfft(a, size)
    return np.fft.irfft(spectrum, size)[: len(x)]


def window_counters(channels, rate):
    """The counter of every complete window of one title."""
    window = int(math.ceil(rate * 0.05))
    filtered = [equal_loudness(c.astype(np.float64), rate) for c in channels]
    if len(filtered) == 1:
        filtered = filtered * 2
    count = len(filtered[0]) // window
    counters = []
    for w in range(count):
        piece = slice(w * window, (w + 1) * window)
        mean_square = (np.sum(filtered[0][piece] ** 2) + np.sum(filtered[1][piece] ** 2)) / window * 0.5
        level = 1000.0 * math.log10(mean_square + 1e-37)
        counters.append(min(max(int(level), 0), COUNTERS - 1))
    return counters


def gain_of(counters):
    if not counters:
        return NO_WINDOWS
    histogram = np.bincount(np.array(counters), minlength=COUNTERS)
    upper = math.ceil(len(counters) * (1.0 - 0.95))
    for i in range(COUNTERS - 1, -1, -1):
        upper -= histogram[i]
        if upper <= 0:
            return float(np.float32(float(np.float32(64.82)) - i / 100.0))
    raise AssertionError("unreachable")


def sine(rate, seconds, amplitude, frequency=1000.0):
    n = np.arange(int(round(rate * seconds)))
    return np.round(amplitude * 32767.0 * np.sin(2.0 * np.pi * frequency * n / rate)).astype(np.int64)


def noise(rate, seconds, sigma, seed):
    rng = np.random.default_rng(seed)
    return np.clip(np.round(rng.normal(0.0, sigma * 32768.0, int(round(rate * seconds)))), -32768, 32767).astype(
        np.int64)


def titles():
    """NAME -> (rate, [channel arrays])."""
    cases = {}
    for rate in (44100, 48000):
        for level, amplitude in (("m6", 0.5), ("m20", 0.1), ("m40", 0.01)):
            s = sine(rate, 2.0, amplitude)
            cases["sine_%s_%d_mono" % (level, rate)] = (rate, [s])
            cases["sine_%s_%d_stereo" % (level, rate)] = (rate, [s, s])
        cases["noise_%d_mono" % rate] = (rate, [noise(rate, 2.0, 0.1, rate)])
        cases["noise_%d_stereo" % rate] = (rate, [noise(rate, 2.0, 0.2, rate + 1), noise(rate, 2.0, 0.05, rate + 2)])
        cases["sine_and_noise_%d_stereo" % rate] = (rate, [sine(rate, 2.0, 0.3), noise(rate, 2.0, 0.02, rate + 3)])
        cases["silence_%d_stereo" % rate] = (rate, [np.zeros(rate, np.int64)] * 2)
    # Every other rate's filters, with a 1 kHz sine at -20 dB.
    for rate in (8000, 11025, 12000, 16000, 22050, 24000, 32000):
        cases["sine_m20_%d_mono" % rate] = (rate, [sine(rate, 1.0, 0.1)])
    # The edges of the window count at 44100 Hz (2205 samples a window).
    for samples in (2204, 2205, 4409):
        cases["silence_44100_%d" % samples] = (44100, [np.zeros(samples, np.int64)])
        cases["sine_m6_44100_%d" % samples] = (44100, [sine(44100, samples / 44100.0, 0.5)])
    # 19 and 20 windows whose last one is loud: with 19 the loudest window decides, with 20 the
    # top two do.
    for windows in (19, 20):
        quiet = sine(44100, (windows - 1) * 2205 / 44100.0, 0.01)
        loud = sine(44100, 2205 / 44100.0, 0.5)
        cases["quiet_then_loud_%d" % windows] = (44100, [np.concatenate([quiet, loud])])
    cases["short_loud_44100"] = (44100, [sine(44100, 0.25, 0.5)])
    cases["long_quiet_44100"] = (44100, [sine(44100, 5.0, 0.01)])
    return cases


ALBUMS = {
    "sine_levels_44100": ["sine_m6_44100_mono", "sine_m20_44100_mono", "sine_m40_44100_mono"],
    "mixed_48000": ["noise_48000_stereo", "silence_48000_stereo", "sine_and_noise_48000_stereo"],
    # 5 loud windows among 105: the 6th loudest, a quiet one, decides.
    "short_loud_long_quiet": ["short_loud_44100", "long_quiet_44100"],
    "too_short": ["silence_44100_2204", "sine_m6_44100_2204"],
}


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    cases = titles()
    results = {}
    lines = []
    for name, (rate, channels) in cases.items():
        interleaved = np.stack(channels, axis=1).reshape(-1).astype("<i2")
        interleaved.tofile(os.path.join(out_dir, name + ".raw"))
        counters = window_counters(channels, rate)
        peak = max(int(np.max(np.abs(c))) for c in channels) / 32768.0
        results[name] = (counters, peak)
        lines.append("title\t%s\t%d\t%d\t%d\t%.6f\t%.17g" % (name, rate, len(channels), len(channels[0]),
                                                         gain_of(counters), peak))
    for name, members in ALBUMS.items():
        counters = [c for member in members for c in results[member][0]]
        peak = max(results[member][1] for member in members)
        lines.append("album\t%s\t%.6f\t%.17g\t%s" % (name, gain_of(counters), peak, ",".join(members)))
    with open(os.path.join(out_dir, "expected.tsv"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[2])
    main(sys.argv[1])
