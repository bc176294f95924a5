"""The exceptions: input that is not a stream, damaged and cut streams, a wrong MD5 signature,
samples that cannot be stored; and hostile input through the read path, which must never
crash the interpreter."""

import io

import numpy as np
import pytest

import velk
from conftest import ReadOnly

MD5_AT = 4 + 4 + 18  # marker, block header, STREAMINFO fields before the signature


def ogg_crc(page):
    """The CRC-32 of an Ogg page (polynomial 0x04C11DB7, not reflected, from 0)."""
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def with_wrong_signature(data):
    """The stream with one bit of its MD5 signature changed (and an Ogg page's CRC made good)."""
    wrong = bytearray(data)
    if data[:4] != b"OggS":
        wrong[MD5_AT] ^= 1
        return bytes(wrong)
    wrong[data.index(b"vElK") + MD5_AT] ^= 1
    segments = wrong[26]
    end = 27 + segments + sum(wrong[27:27 + segments])
    wrong[22:26] = bytes(4)
    wrong[22:26] = ogg_crc(wrong[:end]).to_bytes(4, "little")
    return bytes(wrong)


@pytest.fixture(params=["native", "ogg"])
def encoded(request, sample):
    args = ("--ogg", "--serial-number=3") if request.param == "ogg" else ()
    wav, path = sample(rate=8000, samples=40_000, args=args)
    return path, path.read_bytes()


def test_not_a_stream(tmp_path, sample):
    wav, _ = sample()
    (tmp_path / "empty").write_bytes(b"")
    (tmp_path / "ogg").write_bytes(b"OggS" + bytes(100))
    for source in (wav, tmp_path / "empty", io.BytesIO(b"vEl"), io.BytesIO(wav.read_bytes()), tmp_path / "ogg"):
        with pytest.raises(velk.NotVelkError):
            velk.read(source)
        with pytest.raises(velk.VelkError):
            velk.info(source if not isinstance(source, io.BytesIO) else io.BytesIO(source.getvalue()))
    with pytest.raises(FileNotFoundError):
        velk.read(tmp_path / "missing.velk")


def test_damaged_data(encoded):
    path, data = encoded
    damaged = bytearray(data)
    for at in range(len(data) // 2, len(data) // 2 + 40, 7):
        damaged[at] ^= 0x5A
    for source in (lambda: io.BytesIO(bytes(damaged)),):
        with pytest.raises(velk.DamagedDataError) as caught:
            velk.read(source())
        assert caught.value.state.startswith("VELK__STREAM_DECODER_ERROR_STATUS_")
        # The frames before the damage read well.
        with velk.VelkFile(source()) as handle:
            assert len(handle.read(4000)) == 4000


def test_cut_stream(encoded):
    path, data = encoded
    # Inside the metadata after STREAMINFO, inside the audio, and one byte short.
    for length in (60 if data[:4] == b"vElK" else data.index(b"vElK") + 60, len(data) * 3 // 5, len(data) - 1):
        with pytest.raises(velk.DamagedDataError):
            velk.read(io.BytesIO(data[:length]))


def test_md5_mismatch_only_where_the_whole_is_read(tmp_path, encoded):
    path, data = encoded
    wrong = with_wrong_signature(data)
    (tmp_path / "wrong.velk").write_bytes(wrong)
    with pytest.raises(velk.Md5MismatchError):
        velk.read(tmp_path / "wrong.velk")
    with pytest.raises(velk.Md5MismatchError):
        velk.read(io.BytesIO(wrong), dtype="int16", threads=3)
    whole, _ = velk.read(tmp_path / "wrong.velk", check_md5=False)
    assert np.array_equal(whole, velk.read(path)[0])
    assert len(velk.read(tmp_path / "wrong.velk", start=1)[0]) == len(whole) - 1  # no signature to check


def test_a_whole_read_into_an_array_checks_the_signature_from_the_array(tmp_path, encoded, monkeypatch):
    from velk import _hashed_read
    taken = []
    read_hashed = _hashed_read.read_hashed
    monkeypatch.setattr(_hashed_read, "read_hashed", lambda *args: taken.append(1) or read_hashed(*args))
    path, data = encoded
    found = velk.info(path)
    out = np.zeros((found.frames + 7, found.channels), np.int16)  # longer than the stream
    got, _ = velk.read(path, out=out)
    assert taken and np.array_equal(got, velk.read(path, dtype="int16", always_2d=True)[0])
    (tmp_path / "wrong.velk").write_bytes(with_wrong_signature(data))
    with pytest.raises(velk.Md5MismatchError):
        velk.read(tmp_path / "wrong.velk", out=out)
    (tmp_path / "cut.velk").write_bytes(data[:len(data) * 3 // 5])
    with pytest.raises(velk.DamagedDataError):
        velk.read(tmp_path / "cut.velk", out=out)
    assert len(taken) == 3
    # Other dtypes keep the decoder's own check (on at most two threads).
    floats = np.zeros((found.frames, found.channels), np.float32)
    assert np.array_equal(velk.read(path, out=floats)[0], velk.read(path, dtype="float32", always_2d=True)[0])
    with pytest.raises(velk.Md5MismatchError):
        velk.read(tmp_path / "wrong.velk", out=floats)
    assert len(taken) == 3


def test_the_batch_check_decodes_everything_and_refuses_a_wrong_signature(tmp_path, encoded):
    from velk._convert import ConversionError, decode_through, verify_stream
    path, data = encoded
    found = velk.info(path)
    assert decode_through(path, 1) == (found.frames, found.md5)
    (tmp_path / "wrong").write_bytes(with_wrong_signature(data))
    with pytest.raises(velk.Md5MismatchError):
        decode_through(tmp_path / "wrong", 1)
    with pytest.raises(ConversionError, match="not the source audio's"):
        verify_stream(path, found.frames, "0" * 32, 1)
    with pytest.raises(ConversionError, match="frames"):
        verify_stream(path, found.frames + 1, found.md5, 1)
    with pytest.raises(velk.DamagedDataError):
        decode_through(io.BytesIO(data[:len(data) * 3 // 5]), 1)


def test_a_length_the_stream_cannot_hold_makes_no_huge_array(sample):
    """STREAMINFO saying 2^36 - 1 frames: the read meets the real end, says the stream is cut
    short, and never asks for an array of that size."""
    import resource
    _, path = sample(samples=20_000)
    data = bytearray(path.read_bytes())
    word = int.from_bytes(data[18:26], "big") | ((1 << 36) - 1)  # the 36-bit total at the low end
    data[18:26] = word.to_bytes(8, "big")
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    for source in (io.BytesIO(bytes(data)), ReadOnly(bytes(data))):
        assert velk.info(io.BytesIO(bytes(data))).frames == (1 << 36) - 1
        with pytest.raises(velk.DamagedDataError, match="cut short"):
            velk.read(source, dtype="float64", check_md5=False)
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 100_000  # kB


@pytest.mark.parametrize("data,kwargs,message", [
    (np.array([[0.0, 1.0], [-1.5, 0.5], [0.2, np.nan]]), dict(bits=16),
     r"3 samples are outside \[-1.0, 1.0\), the first at frame 0, channel 1"),
    (np.zeros((4, 2)), {}, "bits must be given"),
    (np.array([[1 << 8, 1 << 9], [3, 1 << 8]], np.int32), dict(bits=24),
     "1 samples have bits set below the 24-bit width, the first at frame 1, channel 0"),
    (np.array([0, 1 << 23, -(1 << 23) - 1, -(1 << 23)], np.int32), dict(bits=24, scaled=False),
     "2 samples do not fit 24 bits, the first at frame 1, channel 0"),
    (np.zeros(4, np.int8), {}, "must be int16, int32"),
    (np.zeros(4, np.int16), dict(bits=3), "bits must be from 4 to 24"),
    (np.zeros(4, np.int16), dict(level=9), "level must be from 0 to 8"),
    (np.zeros(4, np.int16), dict(tags={"A=B": "c"}), "a tag name must be printable ASCII"),
])
def test_samples_that_cannot_be_stored(tmp_path, data, kwargs, message):
    with pytest.raises(ValueError, match=message):
        velk.write(tmp_path / "x.velk", data, 8000, **kwargs)
    assert list(tmp_path.iterdir()) == []


def test_library_refusals_name_the_state(tmp_path):
    with pytest.raises(velk.VelkError) as caught:
        velk.write(tmp_path / "x.velk", np.zeros((10, 9), np.int16), 8000)  # nine channels
    assert "VELK__STREAM_ENCODER_INVALID_NUMBER_OF_CHANNELS" in caught.value.state
    with pytest.raises(FileNotFoundError):
        velk.write(tmp_path / "missing" / "x.velk", np.zeros(10, np.int16), 8000)
    assert list(tmp_path.iterdir()) == []


def test_hostile_input_never_crashes(tmp_path, encoded):
    """Random damage of every kind through the read path, from file objects and from files
    decoded on threads: data or a VelkError, nothing else."""
    path, data = encoded
    rng = np.random.default_rng(31)
    outcomes = set()
    for round in range(300):
        mutated = bytearray(data)
        for _ in range(int(rng.integers(1, 6))):
            at = int(rng.integers(0, len(mutated)))
            if round % 3 == 0:  # headers and metadata most of all
                at = int(rng.integers(0, min(len(mutated), 200)))
            choice = rng.integers(0, 4)
            if choice == 0:
                mutated[at] = int(rng.integers(0, 256))
            elif choice == 1:
                mutated[at] ^= 1 << int(rng.integers(0, 8))
            elif choice == 2:
                del mutated[at:at + int(rng.integers(1, 64))]
            else:
                mutated[at:at] = rng.bytes(int(rng.integers(1, 32)))
        if round % 5 == 0:
            del mutated[int(rng.integers(0, len(mutated))):]
        source, threads = io.BytesIO(bytes(mutated)), 1
        if round % 2:
            source, threads = tmp_path / "mutated.velk", 3
            source.write_bytes(bytes(mutated))
        try:
            with velk.VelkFile(source, threads=threads) as handle:
                handle.read(dtype=("int16", "float32", "int32", "float64")[round % 4])
                if handle.frames:
                    handle.seek(int(rng.integers(0, handle.frames + 1)))
                    handle.read(1000)
            outcomes.add("read")
        except velk.VelkError as error:
            outcomes.add(type(error).__name__)
    # Damage is told as damage: no other failure, and never a crash.
    allowed = {"read", "DamagedDataError", "NotVelkError", "Md5MismatchError"}
    assert {"DamagedDataError", "NotVelkError"} <= outcomes <= allowed, outcomes
