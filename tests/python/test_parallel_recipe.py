"""The README's recipe for GNU parallel, run as written on a small tree: the paths are the
test's, the velk program the build's, and the machines of --sshlogin this one (":")."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import BUILD, make_wav

README = Path(__file__).resolve().parent.parent.parent / "README.md"


def recipe():
    text = README.read_text()
    block = re.search(r"<!-- tested by tests/python/test_parallel_recipe.py -->\n```sh\n(.*?)```", text, re.S)
    return block.group(1)


@pytest.mark.skipif(shutil.which("parallel") is None, reason="GNU parallel is not installed")
def test_the_recipe(tmp_path):
    source, target = tmp_path / "wav", tmp_path / "velk"
    for index, folder in enumerate(["", "a", "a/b c"]):
        (source / folder).mkdir(parents=True, exist_ok=True)
        make_wav(source / folder / f"f{index}.wav", samples=5000 + index, seed=index)
    (source / "a" / "bad.wav").write_bytes(b"RIFF")
    script = recipe().replace("/archive/wav", str(source)).replace("/archive/velk", str(target))
    script = script.replace("8/host1,8/host2", "2/:")
    commands = [c for c in re.split(r"\n(?=cd )", script.strip())]
    assert len(commands) == 2
    env = {**os.environ, "PATH": f"{BUILD}:{os.environ['PATH']}", "HOME": str(tmp_path)}
    (tmp_path / ".parallel").mkdir()
    (tmp_path / ".parallel" / "will-cite").touch()
    for command in commands:
        shutil.rmtree(target, ignore_errors=True)
        done = subprocess.run(["bash", "-c", command], env=env, capture_output=True, text=True)
        assert done.returncode == 1, done.stderr  # one file failed: bad.wav
        for wav in source.rglob("f*.wav"):
            encoded = target / wav.relative_to(source).with_suffix(".velk")
            subprocess.run([os.path.join(BUILD, "velk"), "-s", "-t", encoded], check=True)
        assert not (target / "a" / "bad.velk").exists()
