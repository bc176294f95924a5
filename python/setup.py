"""Builds the extension velk._velk with the project's CMake build, then packages it.

    pip install --no-build-isolation ./python

configures and builds the extension (and the library under it) in a folder of its own, with
the interpreter pip runs under. VELK_BUILD_DIR=build/release takes the extension from a build
made already (./run's; relative to the repository's root), without building anything.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


def version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(velk VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        given = os.environ.get("VELK_BUILD_DIR")
        build = (ROOT / given).resolve() if given else Path(self.build_temp).resolve() / "cmake"
        if not given:
            configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                         "-DVELK_TESTS=OFF", "-DVELK_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
            if shutil.which("ninja"):
                configure += ["-G", "Ninja"]
            subprocess.run(configure, check=True)
            jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
            subprocess.run(["cmake", "--build", str(build), "--target", "velk_python", "-j", jobs], check=True)
        built = sorted((build / "python" / "velk").glob("_velk*.so"))
        if not built:
            raise RuntimeError(f"no extension built in {build / 'python' / 'velk'}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(version=version(), ext_modules=[Extension("velk._velk", sources=[])], cmdclass={"build_ext": CMakeBuild})
