"""Round trips against the velk program: what it encodes, velk.read gives back exactly; what
velk.write encodes is the program's file byte for byte, and the program decodes it to the
input."""

import subprocess

import numpy as np
import pytest

import velk
from conftest import VELK, make_wav, run_velk, wav_samples

FORMS = [(channels, bits) for channels in range(1, 9) for bits in (8, 16, 24)]


@pytest.mark.parametrize("channels,bits", FORMS)
def test_program_files_read_and_written_back(tmp_path, sample, channels, bits):
    wav, encoded = sample(channels=channels, bits=bits, samples=2500, seed=channels * 31 + bits)
    stored, _, rate = wav_samples(wav)

    data, samplerate = velk.read(encoded, dtype="int32", scaled=False, always_2d=True)
    assert samplerate == rate and data.shape == (len(stored), channels)
    assert np.array_equal(data, stored)

    # Every dtype, scaled: full scale to full scale.
    full = float(1 << (bits - 1))
    assert np.array_equal(velk.read(encoded, dtype="float64", always_2d=True)[0], stored / full)
    assert np.array_equal(velk.read(encoded, dtype="float32", always_2d=True)[0], (stored / full).astype(np.float32))
    assert np.array_equal(velk.read(encoded, dtype="int32", always_2d=True)[0], stored << (32 - bits))
    int16 = stored << (16 - bits) if bits <= 16 else stored >> (bits - 16)
    assert np.array_equal(velk.read(encoded, dtype="int16", always_2d=True)[0], int16.astype(np.int16))

    written = tmp_path / "written.velk"
    velk.write(written, data if channels > 1 else data[:, 0], rate, bits=bits, scaled=False)
    assert written.read_bytes() == encoded.read_bytes()
    run_velk("-d", "-f", "-o", tmp_path / "back.wav", written)
    assert (tmp_path / "back.wav").read_bytes() == wav.read_bytes()


@pytest.mark.parametrize("level", range(9))
def test_identical_bytes_at_every_level(tmp_path, sample, level):
    # 21 seconds: long enough for seek points (one every 10 seconds).
    wav, encoded = sample(rate=8000, samples=170_000, args=(f"-{level}",))
    data, rate = velk.read(encoded, dtype="int16")
    velk.write(tmp_path / "w.velk", data, rate, level=level)
    assert (tmp_path / "w.velk").read_bytes() == encoded.read_bytes()


@pytest.mark.parametrize("args,kwargs", [
    (("-x", "2"), dict(extra=2)),
    (("-T", "ARTIST=Some One", "-T", "TITLE=Ünïcode", "-T", "ARTIST=Two"),
     dict(tags=[("ARTIST", "Some One"), ("TITLE", "Ünïcode"), ("ARTIST", "Two")])),
    (("--ogg", "--serial-number=1234"), dict(ogg=True, serial_number=1234)),
    (("--ogg", "--serial-number=77", "-8"), dict(ogg=True, serial_number=77, level=8)),
    (("-V",), dict(verify=True)),
])
def test_identical_bytes_with_options(tmp_path, sample, args, kwargs):
    wav, encoded = sample(rate=8000, samples=90_000, args=args)
    data, rate = velk.read(encoded, dtype="int16")
    velk.write(tmp_path / "w.velk", data, rate, **kwargs)
    assert (tmp_path / "w.velk").read_bytes() == encoded.read_bytes()
    assert velk.info(tmp_path / "w.velk").ogg == ("--ogg" in args)


def test_tags_given_as_a_mapping(tmp_path, sample):
    wav, encoded = sample(args=("-T", "ALBUM=A", "-T", "GENRE=x", "-T", "GENRE=y"))
    data, rate = velk.read(encoded, dtype="int16")
    velk.write(tmp_path / "w.velk", data, rate, tags={"ALBUM": "A", "GENRE": ["x", "y"]})
    assert (tmp_path / "w.velk").read_bytes() == encoded.read_bytes()
    found = velk.info(tmp_path / "w.velk")
    assert found.tags == {"ALBUM": "A", "GENRE": "x"}
    assert found.tag_list == [("ALBUM", "A"), ("GENRE", "x"), ("GENRE", "y")]


@pytest.mark.parametrize("dtype,bits", [("float64", 24), ("float32", 16), ("int32", 24), ("int32", 12),
                                        ("int16", 16), ("int16", 8)])
def test_every_dtype_comes_back_as_written(tmp_path, dtype, bits):
    rng = np.random.default_rng(bits)
    stored = rng.integers(-(1 << (bits - 1)), 1 << (bits - 1), size=(3000, 3), dtype=np.int64)
    stored[0] = [-(1 << (bits - 1)), (1 << (bits - 1)) - 1, 0]  # both ends of the range
    width = {"int16": 16, "int32": 32}.get(dtype)
    data = (stored / (1 << (bits - 1))).astype(dtype) if width is None else (stored << (width - bits)).astype(dtype)
    velk.write(tmp_path / "d.velk", data, 48000, bits=bits)
    back, rate = velk.read(tmp_path / "d.velk", dtype=dtype)
    assert rate == 48000 and back.dtype == np.dtype(dtype)
    assert np.array_equal(back, data)
    assert np.array_equal(velk.read(tmp_path / "d.velk", dtype="int32", scaled=False)[0], stored)
    run_velk("-t", tmp_path / "d.velk")  # the program finds its MD5 signature right


def test_floats_round_to_the_nearest_step(tmp_path):
    data = np.array([0.49 / 128, 0.51 / 128, -0.51 / 128, 127.7 / 128, -1.0])
    velk.write(tmp_path / "r.velk", data, 8000, bits=8)
    assert velk.read(tmp_path / "r.velk", dtype="int32", scaled=False)[0].tolist() == [0, 1, -1, 127, -128]


def test_info(tmp_path, sample):
    wav, encoded = sample(channels=3, bits=24, rate=8000, samples=40_000, args=("-T", "TITLE=t"))
    found = velk.info(encoded)
    assert (found.samplerate, found.channels, found.bits_per_sample, found.frames) == (8000, 3, 24, 40_000)
    assert found.duration == 5.0 and not found.cue_sheet and found.container == "native"
    assert found.tags == {"TITLE": "t"}
    listing = run_velk("-d", "-c", encoded).stdout  # the program's decode, hashed independently
    import hashlib
    assert found.md5 == hashlib.md5(listing[44:]).hexdigest()


def test_cue_sheet_is_seen(tmp_path):
    wav = make_wav(tmp_path / "cd.wav", rate=44100, samples=44100 * 3)
    (tmp_path / "cd.cue").write_text('FILE "cd.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                                     '  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n')
    run_velk("--cuesheet", tmp_path / "cd.cue", "-o", tmp_path / "cd.velk", wav)
    assert velk.info(tmp_path / "cd.velk").cue_sheet


def test_length_unknown_until_the_end(tmp_path, sample):
    """A VelkFile written in pieces without `frames` is what the program writes for input of
    unknown length (raw samples from a pipe): seek points spread over the length found."""
    wav, encoded = sample(rate=8000, samples=200_000)
    data, rate = velk.read(encoded, dtype="int16")
    with velk.VelkFile(tmp_path / "pieces.velk", "w", samplerate=rate, bits=16) as handle:
        for at in range(0, len(data), 33_333):
            handle.write(data[at:at + 33_333])
    raw = wav.read_bytes()[44:]
    program = subprocess.run(f"cat | '{VELK}' -s --force-raw-format --endian=little --sign=signed --channels=2 "
                             f"--bps=16 --sample-rate=8000 -o '{tmp_path / 'pipe.velk'}' -", shell=True, input=raw)
    assert program.returncode == 0
    assert (tmp_path / "pieces.velk").read_bytes() == (tmp_path / "pipe.velk").read_bytes()
