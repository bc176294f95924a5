"""start, stop, seek and blocks land on the exact frame, in native and Ogg files, from paths
and file objects, at any thread count."""

import io

import numpy as np
import pytest

import velk

POSITIONS = [0, 1, 4607, 4608, 4609, 33_333, 79_999, 80_000, 80_001, 160_000, 199_999, 200_000]


@pytest.fixture(params=["native", "ogg"])
def encoded(request, sample):
    # 25 seconds in blocks of 4608: two seek points, and frames well away from them.
    args = ("--ogg", "--serial-number=9") if request.param == "ogg" else ()
    wav, path = sample(rate=8000, samples=200_000, channels=3, bits=24, args=args)
    whole, _ = velk.read(path, dtype="int32", scaled=False)
    return path, whole


@pytest.mark.parametrize("threads", [1, 4])
def test_start_and_stop(encoded, threads):
    path, whole = encoded
    for start in POSITIONS:
        for stop in (start, start + 1, start + 5000, None):
            part, _ = velk.read(path, start=start, stop=stop, dtype="int32", scaled=False, threads=threads)
            assert np.array_equal(part, whole[start:stop]), (start, stop)
    assert np.array_equal(velk.read(path, start=-10, dtype="int32", scaled=False)[0], whole[-10:])
    assert np.array_equal(velk.read(path, frames=7, start=3, dtype="int32", scaled=False)[0], whole[3:10])


def test_seeks_back_and_forth_in_one_file(encoded):
    path, whole = encoded
    rng = np.random.default_rng(5)
    for source in (path, io.BytesIO(path.read_bytes())):
        with velk.VelkFile(source) as handle:
            for start in list(rng.integers(0, len(whole), 25)) + POSITIONS[::-1]:
                assert handle.seek(int(start)) == start and handle.tell() == start
                part = handle.read(300, dtype="int32", scaled=False)
                assert np.array_equal(part, whole[start:start + 300]), start
            assert handle.seek(-5, io.SEEK_END) == len(whole) - 5
            assert handle.read(dtype="int32", scaled=False).shape == (5, 3)
            assert handle.read().shape == (0, 3)
            with pytest.raises(ValueError):
                handle.seek(len(whole) + 1)


def test_seek_after_reading_to_the_end(encoded):
    path, whole = encoded
    with velk.VelkFile(path) as handle:
        assert len(handle.read(dtype="int16")) == len(whole)
        handle.seek(1234)
        assert np.array_equal(handle.read(10, dtype="int32", scaled=False), whole[1234:1244])


def test_blocks_overlap_exactly(encoded):
    path, whole = encoded
    expected = [whole[at:at + 10_000] for at in range(1000, 50_000, 7000)]
    got = list(velk.blocks(path, blocksize=10_000, overlap=3000, start=1000, stop=50_000, dtype="int32",
                           scaled=False))
    assert len(got) == len(expected)
    for block, want in zip(got, expected):
        assert np.array_equal(block, want[:len(block)])
    assert sum(len(b) for b in velk.blocks(path, blocksize=4096)) == len(whole)


def test_out_array_is_filled_in_place(encoded):
    path, whole = encoded
    out = np.zeros((5000, 3), np.int32)
    part, _ = velk.read(path, start=2000, out=out, dtype="int32", scaled=False)
    assert part.base is out or part is out
    assert np.array_equal(out, whole[2000:7000])
    with pytest.raises(ValueError):
        velk.read(path, out=np.zeros((10, 2), np.int32))  # one column a channel
