"""The compiled part of the package, lobescope._lobescope, built with the project's CMake: the
core library and the module for the Python running this, then copied where setuptools puts
the extension. The CMake build lives in build/pip/ (or LOBESCOPE_PIP_BUILD), so a rebuild of
the same checkout compiles only what changed."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent
BUILD = Path(os.environ.get("LOBESCOPE_PIP_BUILD", SOURCE / "build" / "pip")).resolve()


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = BUILD / "cmake"
        layout = tree / "python"
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DLOBESCOPE_BENCH=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-DLOBESCOPE_PYTHON_DIR={layout}"], check=True)
        subprocess.run(["cmake", "--build", str(tree), "--target", "_lobescope",
                        f"-j{os.cpu_count() or 1}"], check=True)
        built = sorted((layout / "lobescope").glob("_lobescope*.so"))
        if not built:
            raise RuntimeError(f"CMake built no _lobescope module in {layout / 'lobescope'}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


def project_version():
    """The version project() in CMakeLists.txt states, the one place it is written."""
    cmake = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(lobescope VERSION ([0-9.]+)", cmake, re.MULTILINE)
    if not found:
        raise RuntimeError("CMakeLists.txt states no project(lobescope VERSION ...)")
    return found.group(1)


BUILD.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("lobescope._lobescope", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD / "setuptools")},
             "egg_info": {"egg_base": str(BUILD)}},
)
