"""Python threads reading and writing different files at once, each decode or encode with
threads of its own: every result is what one thread alone gives."""

import io
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import velk


def test_threads_read_and_write_different_files(tmp_path, sample):
    files = [sample(name=f"f{i}", channels=1 + i % 3, bits=(16, 24)[i % 2], samples=30_000 + 1000 * i, seed=i)
             for i in range(6)]
    alone = [velk.read(encoded, dtype="int32", threads=1)[0] for _, encoded in files]

    def read(job):
        index, threads = job
        path = files[index][1]
        source = io.BytesIO(path.read_bytes()) if threads == 0 else path
        return index, velk.read(source, dtype="int32", threads=max(threads, 1))[0]

    with ThreadPoolExecutor(6) as pool:
        for index, data in pool.map(read, [(i % 6, (0, 1, 3)[i % 3]) for i in range(24)]):
            assert np.array_equal(data, alone[index])

    def write(index):
        info = velk.info(files[index][1])
        target = tmp_path / f"w{index}.velk"
        velk.write(target, alone[index], info.samplerate, bits=info.bits_per_sample, threads=1 + index % 4)
        return target.read_bytes() == files[index][1].read_bytes()

    with ThreadPoolExecutor(6) as pool:
        assert all(pool.map(write, range(6)))


def test_one_file_used_by_two_threads_at_once_is_refused(sample):
    _, encoded = sample(samples=20_000)
    release = threading.Event()
    inside = threading.Event()

    class Slow(io.BytesIO):
        def readinto(self, buffer):
            if self.tell() > len(self.getbuffer()) // 2:  # well into the audio: hold the read until told
                inside.set()
                release.wait(10)
            return super().readinto(memoryview(buffer)[:1000])

    handle = velk.VelkFile(Slow(encoded.read_bytes()))
    results = []
    reader = threading.Thread(target=lambda: results.append(len(handle.read(dtype="int16"))))
    reader.start()
    assert inside.wait(10)
    with pytest.raises(ValueError, match="in use by another thread"):
        handle.read(10)
    release.set()
    reader.join()
    assert results == [20_000]
    handle.close()
