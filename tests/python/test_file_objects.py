"""Binary file objects for reading and writing: BytesIO, pipes, objects with only read(), and
the exceptions they raise."""

import io
import os
import subprocess
import threading

import numpy as np
import pytest

import velk
from conftest import ReadOnly


@pytest.fixture(params=["native", "ogg"])
def encoded(request, sample):
    args = ("--ogg", "--serial-number=5") if request.param == "ogg" else ()
    wav, path = sample(rate=8000, samples=30_000, args=args)
    return path, velk.read(path, dtype="int16")[0]


def test_bytesio_and_read_only_objects(encoded):
    path, whole = encoded
    data = path.read_bytes()
    for source in (io.BytesIO(data), ReadOnly(data), open(path, "rb")):
        assert np.array_equal(velk.read(source, dtype="int16")[0], whole)
    # A file object read from where it stands.
    shifted = io.BytesIO(b"junk" + data)
    shifted.seek(4)
    assert np.array_equal(velk.read(shifted, dtype="int16", start=100)[0], whole[100:])


def test_pipes_read_forward(encoded):
    path, whole = encoded
    with subprocess.Popen(["cat", str(path)], stdout=subprocess.PIPE) as cat:
        assert np.array_equal(velk.read(cat.stdout, dtype="int16", start=12_345, stop=20_000)[0], whole[12_345:20_000])
    with subprocess.Popen(["cat", str(path)], stdout=subprocess.PIPE) as cat:
        with velk.VelkFile(cat.stdout) as handle:
            assert handle.seek(5000) == 5000
            assert np.array_equal(handle.read(10, dtype="int16"), whole[5000:5010])
            with pytest.raises(velk.VelkError, match="cannot go back"):
                handle.seek(10)
            assert np.array_equal(handle.read(dtype="int16"), whole[5010:])  # and the MD5 check passes


def test_writing_to_objects_and_pipes(tmp_path, encoded):
    path, whole = encoded
    ogg = velk.info(path).ogg
    options = dict(ogg=ogg, serial_number=5)
    velk.write(tmp_path / "file.velk", whole, 8000, **options)
    expected = (tmp_path / "file.velk").read_bytes()

    memory = io.BytesIO()
    velk.write(memory, whole, 8000, **options)
    assert memory.getvalue() == expected

    reader, writer = os.pipe()
    received = []
    drain = threading.Thread(target=lambda: received.append(os.fdopen(reader, "rb").read()))
    drain.start()
    with os.fdopen(writer, "wb") as pipe:
        velk.write(pipe, whole, 8000, **options)
    drain.join()
    assert received == [expected]

    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    received.clear()
    drain = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()))
    drain.start()
    velk.write(fifo, whole, 8000, **options)  # a path that is no regular file is written, not replaced
    drain.join()
    assert received == [expected] and fifo.is_fifo()


def test_velkfile_writes_in_pieces(tmp_path, encoded):
    path, whole = encoded
    with velk.VelkFile(tmp_path / "pieces.velk", "w", samplerate=8000, bits=16) as handle:
        for at in range(0, len(whole), 7000):
            handle.write(whole[at:at + 7000])
        assert handle.tell() == len(whole)
        assert not (tmp_path / "pieces.velk").exists()  # complete only once closed
    back, _ = velk.read(tmp_path / "pieces.velk", dtype="int16")
    assert np.array_equal(back, whole)
    assert velk.info(tmp_path / "pieces.velk").frames == len(whole)


def test_an_exception_of_the_object_comes_through(encoded):
    path, _ = encoded
    data = path.read_bytes()

    class Failing(io.BytesIO):
        def readinto(self, buffer):
            if self.tell() > 5000:
                raise OSError(5, "the medium failed")
            return super().readinto(buffer)

    with pytest.raises(OSError, match="the medium failed"):
        velk.read(Failing(data))
    with pytest.raises(TypeError):
        velk.read(object())


def test_an_exception_inside_a_with_block_leaves_no_file(tmp_path):
    with pytest.raises(RuntimeError):
        with velk.VelkFile(tmp_path / "x.velk", "w", samplerate=8000, channels=1, bits=16) as handle:
            handle.write(np.zeros(100, np.int16))
            raise RuntimeError("stop")
    assert list(tmp_path.iterdir()) == []
