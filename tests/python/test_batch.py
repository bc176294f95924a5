"""Batch conversion on a local Dask cluster of two workers, over a tree holding one damaged
file: the manifest, the outputs (the velk program's bytes), the rerun that skips what is done,
and a worker killed mid-run with nothing lost."""

import json
import os
import signal
import subprocess
import sys

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")

import velk  # noqa: E402
from velk import batch  # noqa: E402
from conftest import BUILD, make_wav, run_velk, wav_samples  # noqa: E402
from velk._wave import signature_bytes  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                       silence_logs=50)
    with distributed.Client(cluster) as made:
        yield made
    cluster.close()


@pytest.fixture
def tree(tmp_path):
    source = tmp_path / "wav"
    forms = [(2, 16), (1, 8), (3, 24), (2, 16), (6, 16), (2, 24)] * 2
    for index, (channels, bits) in enumerate(forms):
        folder = source / ("deep/er" if index % 3 == 0 else "top")
        folder.mkdir(parents=True, exist_ok=True)
        make_wav(folder / f"f{index:02}.wav", channels=channels, bits=bits, rate=44100, samples=30_000 + index,
                 seed=index)
    whole = (source / "top" / "f01.wav").read_bytes()
    (source / "top" / "damaged.wav").write_bytes(whole[:len(whole) // 2])  # the data chunk cut short
    return source


def md5_of_wave(path):
    import hashlib
    values, bits, _ = wav_samples(path)
    return hashlib.md5(signature_bytes(values, bits)).hexdigest()


def leftovers(folder):
    return [p for p in folder.rglob("*") if p.name.startswith(".") and ("velk-stage" in p.name or "velk-part" in p.name)]


def test_encode_manifest_and_rerun(tmp_path, tree, client):
    target = tmp_path / "velk"
    result = batch.run("encode", tree, target, client=client)
    assert not result.ok and result.count("ok") == 12 and result.count("failed") == 1
    rows = {row["path"]: row for row in map(json.loads, (target / "velk-batch.jsonl").read_text().splitlines())}
    assert len(rows) == 13
    failed = rows.pop("top/damaged.wav")
    assert failed["status"] == "failed" and "cut short" in failed["error"]
    for relative, row in rows.items():
        source, output = tree / relative, target / relative.replace(".wav", ".velk")
        assert row["status"] == "ok" and row["error"] == ""
        assert row["md5"] == md5_of_wave(source) == velk.info(output).md5
        assert row["bytes_in"] == source.stat().st_size and row["bytes_out"] == output.stat().st_size
        assert row["samples"] == len(wav_samples(source)[0]) and row["seconds"] >= 0
    run_velk("-f", "-o", tmp_path / "p.velk", tree / "deep/er/f03.wav")
    assert (tmp_path / "p.velk").read_bytes() == (target / "deep/er/f03.velk").read_bytes()
    assert leftovers(target) == []

    # A rerun skips what the manifest and the outputs' signatures show as done; an output
    # that no longer matches is made again.
    damaged = target / "top" / "f04.velk"
    data = bytearray(damaged.read_bytes())
    data[30] ^= 1  # in the stored signature
    damaged.write_bytes(bytes(data))
    again = batch.run("encode", tree, target, client=client)
    statuses = {row["path"]: row["status"] for row in again.rows}
    assert statuses.pop("top/f04.wav") == "ok" and statuses.pop("top/damaged.wav") == "failed"
    assert set(statuses.values()) == {"skipped"}
    assert velk.info(damaged).md5 == rows["top/f04.wav"]["md5"]


def test_the_command_line(tmp_path, tree):
    env = {**os.environ, "PYTHONPATH": os.path.join(BUILD, "python")}
    target = tmp_path / "out"
    command = [sys.executable, "-m", "velk.batch", "encode", str(tree), str(target), "--workers", "2", "-l", "0"]
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    assert done.returncode == 1, done.stderr
    assert "top/damaged.wav: WaveError: the data chunk is cut short" in done.stderr
    assert "13 files: 12 done, 0 skipped (done before), 1 failed" in done.stderr
    (tree / "top" / "damaged.wav").unlink()
    done = subprocess.run([*command, "--manifest", str(tmp_path / "m.jsonl")], capture_output=True, text=True,
                          env=env)
    assert done.returncode == 0, done.stderr
    rows = [json.loads(line) for line in (tmp_path / "m.jsonl").read_text().splitlines()]
    assert len(rows) == 12 and {row["status"] for row in rows} == {"ok"}  # a new manifest: all done anew
    decoded = tmp_path / "wav-again"
    done = subprocess.run([sys.executable, "-m", "velk.batch", "decode", str(target), str(decoded), "--workers", "1"],
                          capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    for wav in tree.rglob("*.wav"):
        assert (decoded / wav.relative_to(tree)).read_bytes() == wav.read_bytes()
    usage = subprocess.run([sys.executable, "-m", "velk.batch", "encode", str(tree)], capture_output=True, env=env)
    assert usage.returncode == 2


def test_a_worker_killed_mid_run_costs_no_file(tmp_path, tree, client):
    (tree / "top" / "damaged.wav").unlink()
    encoded = tmp_path / "velk"
    assert batch.run("encode", tree, encoded, client=client).ok
    killed = []

    def kill_one(row):
        if killed:
            return
        busy = {address: tasks for address, tasks in client.processing().items() if tasks}
        address = sorted(busy)[0]
        pid = client.run(os.getpid, workers=[address])[address]
        os.kill(pid, signal.SIGKILL)
        killed.append((address, len(busy[address])))

    target = tmp_path / "decoded"
    result = batch.run("decode", encoded, target, client=client, on_result=kill_one)
    assert killed and killed[0][1] > 0  # the worker had files in hand
    assert result.ok and len(result.rows) == 12
    assert sorted(row["path"] for row in result.rows) == sorted(str(p.relative_to(encoded)) for p in encoded.rglob("*.velk"))
    for wav in tree.rglob("*.wav"):
        assert (target / wav.relative_to(tree)).read_bytes() == wav.read_bytes()
    assert leftovers(target) == []
    client.wait_for_workers(2, timeout=30)  # the nanny brings it back for the next test


def test_test_and_reencode_report_a_damaged_stream(tmp_path, tree, client):
    (tree / "top" / "damaged.wav").unlink()
    encoded = tmp_path / "velk"
    assert batch.run("encode", tree, encoded, client=client).ok
    data = bytearray((encoded / "top" / "f01.velk").read_bytes())
    data[len(data) // 2] ^= 0xFF
    (encoded / "top" / "f01.velk").write_bytes(bytes(data))
    # Through the scheduler's address, as on a cluster started with dask-scheduler.
    tested = batch.run("test", encoded, manifest=tmp_path / "t.jsonl", scheduler=client.scheduler.address)
    assert [row["path"] for row in tested.rows if row["status"] == "failed"] == ["top/f01.velk"]
    assert "DamagedDataError" in next(r["error"] for r in tested.rows if r["status"] == "failed")
    again = batch.run("reencode", encoded, tmp_path / "eight", level=8, client=client)
    assert again.count("ok") == 11 and again.count("failed") == 1
    assert velk.info(tmp_path / "eight" / "deep/er/f00.velk").md5 == velk.info(encoded / "deep/er/f00.velk").md5


def test_progress_line():
    import io
    stream = io.StringIO()
    bar = batch.Progress(files=4, total_bytes=4_000_000, stream=stream)
    bar.update(dict(bytes_in=10))
    bar.update(dict(bytes_in=1_000_000))
    bar.update(dict(bytes_in=2_999_990))
    bar.end()
    start, first, second = stream.getvalue().strip("\n").split("\r")[1:]
    assert start.endswith("1/4 files, 10 B of 4.0 MB, --:-- left ")  # too early to tell
    assert first.startswith("[#######....") and "2/4 files, 1.0 MB of 4.0 MB" in first and " left" in first
    assert second.startswith("[" + "#" * 30 + "]") and "3/4 files, 4.0 MB of 4.0 MB, 0:00 left" in second
    assert batch._time_left(7200.0, 0.5) == "2:00:00" and batch._time_left(90.0, 0.5) == "1:30"


def png_1x1():
    import struct
    import zlib

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def test_reencode_refuses_what_it_would_drop(tmp_path, client):
    source = tmp_path / "in"
    source.mkdir()
    make_wav(tmp_path / "a.wav", samples=20_000)
    (tmp_path / "cover.png").write_bytes(png_1x1())
    run_velk("--picture", tmp_path / "cover.png", "-o", source / "picture.velk", tmp_path / "a.wav")
    run_velk("-T", "TITLE=kept", "-o", source / "plain.velk", tmp_path / "a.wav")
    assert velk.info(source / "picture.velk").pictures == 1
    result = batch.run("reencode", source, tmp_path / "out", level=0, client=client)
    rows = {row["path"]: row for row in result.rows}
    assert rows["picture.velk"]["status"] == "failed" and "pictures" in rows["picture.velk"]["error"]
    assert rows["plain.velk"]["status"] == "ok"
    assert velk.info(tmp_path / "out" / "plain.velk").tags == {"TITLE": "kept"}
    assert not (tmp_path / "out" / "picture.velk").exists()


def extensible_wav(path, values, container, valid, rate=44100):
    """A WAVE file of the extensible header: `valid`-bit values left-justified in `container`
    bits (8-bit ones unsigned)."""
    import struct
    width = container // 8
    stored = values.astype(np.int64) << (container - valid)
    if width == 1:
        stored = stored + 128
    data = (stored.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :width]).tobytes()
    channels = values.shape[1]
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * channels * width, channels * width, container,
                      22, valid, 0) + struct.pack("<H", 1) + bytes.fromhex("000000001000800000aa00389b71")
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
    return path


@pytest.mark.parametrize("channels,container,valid", [(1, 8, 8), (2, 16, 16), (3, 24, 24), (2, 24, 20), (1, 16, 12),
                                                      (2, 24, 16)])
def test_every_sample_form_encodes_as_the_program_does(tmp_path, channels, container, valid):
    """The samples go from the file to the encoder without Python: the row's signature is the
    source audio's, the output decodes to it, and its bytes are the program's."""
    import hashlib
    from velk._convert import convert_one
    rng = np.random.default_rng(container * 10 + valid)
    values = rng.integers(-(1 << (valid - 1)), 1 << (valid - 1), size=(70_000, channels), dtype=np.int64)
    values[:3] = [-(1 << (valid - 1))] * channels, [(1 << (valid - 1)) - 1] * channels, [0] * channels
    source = extensible_wav(tmp_path / "in.wav", values, container, valid)
    options = dict(level=5, extra=0, ogg=False, threads=1, force=False)
    row = convert_one("encode", str(source), str(tmp_path / "out.velk"), "in.wav", options)
    assert row["status"] == "ok", row["error"]
    assert row["md5"] == hashlib.md5(signature_bytes(values, valid)).hexdigest() == velk.info(tmp_path / "out.velk").md5
    assert np.array_equal(velk.read(tmp_path / "out.velk", dtype="int32", scaled=False, always_2d=True)[0], values)
    run_velk("-f", "-o", tmp_path / "program.velk", source)
    assert (tmp_path / "program.velk").read_bytes() == (tmp_path / "out.velk").read_bytes()

    if valid < container:  # a bit set below the declared width: refused, nothing left behind
        values[40_000, 0] = 1
        data = bytearray(extensible_wav(tmp_path / "bad.wav", values, container, container).read_bytes())
        data[0x26:0x28] = valid.to_bytes(2, "little")  # declares the narrower width again
        (tmp_path / "bad.wav").write_bytes(bytes(data))
        row = convert_one("encode", str(tmp_path / "bad.wav"), str(tmp_path / "bad.velk"), "bad.wav", options)
        assert row["status"] == "failed" and f"samples declared {valid}-bit have bits set below" in row["error"]
        assert not (tmp_path / "bad.velk").exists() and leftovers(tmp_path) == []


def test_threads_never_oversubscribe_the_cpus():
    """With -j 0 a file's encoding and verification together take at most its even share of
    the CPUs; the verification runs beside the next file only where every thread has a CPU."""
    from velk._task import thread_plan
    for cpus in (1, 2, 3, 4, 8, 15, 16, 64):
        for at_once in (1, 2, 3, 4, 8, 16, 40):
            for asked in (0, 1, 2, 5):
                threads, verify, beside = thread_plan(asked, at_once, cpus)
                assert threads >= 1 and 1 <= verify <= 2
                assert beside == (at_once * (threads + verify) <= cpus)
                if asked:
                    assert threads == asked
                elif min(cpus, 16) // at_once >= 2:
                    assert threads + verify == min(cpus, 16) // at_once
    assert thread_plan(0, 1, 15) == (13, 2, True) and thread_plan(1, 8, 15) == (1, 1, False)
