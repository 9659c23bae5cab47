"""The package installed with pip into a fresh virtual environment, offline, from a copy of the
checkout, and imported there."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("LOBESCOPE_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def test_pip_installs_the_package_into_a_venv(tmp_path):
    if not (SOURCE / "pyproject.toml").exists():
        pytest.fail(f"LOBESCOPE_SOURCE_DIR={SOURCE} is not the checkout")
    checkout = tmp_path / "checkout"
    shutil.copytree(SOURCE, checkout,
                    ignore=shutil.ignore_patterns("build*", ".git", ".venv", "*.egg-info"))
    venv = tmp_path / "venv"
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    # --no-index: nothing may come from a package index.
    subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                    "--no-cache-dir", str(checkout)], check=True, cwd=tmp_path, env=env)
    probe = ("import lobescope; m = lobescope.Model('cook-torrance'); "
             "print(lobescope.__file__); print(repr(float(m.fr([0, 0, 1], [0.6, 0, 0.8]))))")
    stubs = {"__init__.pyi", "py.typed"}
    done = subprocess.run([str(venv / "bin" / "python"), "-c", probe], capture_output=True,
                          text=True, check=True, cwd=tmp_path, env=env)
    where, value = done.stdout.split()
    assert Path(where).resolve().is_relative_to(venv.resolve())
    assert stubs <= {p.name for p in Path(where).parent.iterdir()}
    import lobescope  # the build tree's, which the suite runs against
    m = lobescope.Model("cook-torrance")
    assert float(value) == float(m.fr([0, 0, 1], [0.6, 0, 0.8]))


def test_cmake_install_puts_the_package_into_site_packages(tmp_path):
    build = os.environ.get("LOBESCOPE_BUILD_DIR")
    if not build:
        pytest.fail("LOBESCOPE_BUILD_DIR must name the build tree")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / \
        "site-packages"
    env = dict(os.environ, PYTHONPATH=str(site))
    done = subprocess.run([sys.executable, "-c", "import lobescope; print(lobescope.__file__)"],
                          capture_output=True, text=True, check=True, cwd=tmp_path, env=env)
    assert Path(done.stdout.strip()).resolve() == (site / "lobescope" / "__init__.py").resolve()
    assert (site / "lobescope" / "__init__.pyi").is_file() and (site / "lobescope" / "py.typed").is_file()
