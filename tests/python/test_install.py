"""The package where users get it: cmake --install under a prefix, and pip install of python/
(with the extension taken from this build), each imported by a fresh interpreter."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import BUILD

SOURCE = Path(__file__).resolve().parent.parent.parent
CHECK = ("import velk, numpy as np, io; b = io.BytesIO(); velk.write(b, np.arange(-50, 50, dtype=np.int16), 8000); "
         "b.seek(0); d, r = velk.read(b, dtype='int16'); assert r == 8000 and d.tolist() == list(range(-50, 50)); "
         "print(velk.__file__)")


def fresh_python(interpreter, **env):
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    clean.update(env)
    result = subprocess.run([interpreter, "-c", CHECK], capture_output=True, text=True, env=clean, cwd="/")
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


def test_cmake_install(tmp_path):
    subprocess.run(["cmake", "--install", BUILD, "--prefix", tmp_path], check=True, capture_output=True)
    packages = tmp_path / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "dist-packages"
    where = fresh_python(sys.executable, PYTHONPATH=str(packages))
    assert where == str(packages / "velk" / "__init__.py")
    assert (packages / "velk" / "__init__.pyi").exists() and (packages / "velk" / "py.typed").exists()


def test_pip_install(tmp_path):
    # A copy of the package's folder beside the project's CMakeLists.txt, so that the build pip
    # makes in place stays out of the source tree.
    shutil.copytree(SOURCE / "python", tmp_path / "src" / "python", ignore=shutil.ignore_patterns("build", "*.egg-info"))
    shutil.copy(SOURCE / "CMakeLists.txt", tmp_path / "src")
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages", tmp_path / "env"],
                   check=True)
    python = str(tmp_path / "env" / "bin" / "python")
    subprocess.run([sys.executable, "-m", "pip", "--python", python, "install", "-q", "--no-build-isolation",
                    "--no-index", "--no-deps", tmp_path / "src" / "python"], check=True, capture_output=True,
                   env={**os.environ, "VELK_BUILD_DIR": str(Path(BUILD).resolve())})
    where = fresh_python(python)
    assert where.startswith(str(tmp_path / "env"))
