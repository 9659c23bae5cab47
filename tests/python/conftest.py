"""What the Python module's tests share: the companion program, its CSV and PNG read back
independently of the module, and a small measured file."""

import csv
import io
import os
import struct
import subprocess
import zlib

import numpy as np
import pytest

from pathlib import Path

CLI = os.environ.get("LOBESCOPE_CLI", "")
SOURCE = Path(os.environ.get("LOBESCOPE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
MODELS = SOURCE / "models"


def run_cli(*args):
    """lobescope-cli's standard output as bytes; fails the test on a non-zero status."""
    if not CLI:
        pytest.fail("LOBESCOPE_CLI must name the lobescope-cli the values are compared with")
    done = subprocess.run([CLI, *args], capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def read_csv(text):
    """{column: float32 array} of a CSV with a header row, through Python's own readers."""
    rows = list(csv.reader(io.StringIO(text.decode())))
    return {name: np.array([float(r[k]) for r in rows[1:]], dtype=np.float32)
            for k, name in enumerate(rows[0])}


def read_png(data):
    """An 8-bit RGB, non-interlaced PNG as a (height, width, 3) uint8 array. Only the filters
    None and Up, the ones the companion writes, are read."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    lines = np.frombuffer(zlib.decompress(idat), dtype=np.uint8).reshape(height, 3 * width + 1)
    assert set(np.unique(lines[:, 0])) <= {0, 2}, "a filter other than None or Up"
    rows = lines[:, 1:].astype(np.int64)
    # Up adds the row above; where a run of Up rows follows a None row the sums accumulate.
    start = np.maximum.accumulate(np.where(lines[:, 0] == 0, np.arange(height), 0))
    sums = np.cumsum(rows, axis=0)
    before = np.where(start[:, None] > 0, sums[np.maximum(start - 1, 0)], 0)
    return ((sums - before) & 255).astype(np.uint8).reshape(height, width, 3)


def write_merl(path, values):
    """A file in the MERL binary layout: the three bin counts, then every red, green and blue
    stored number; values has shape (3, 90, 90, 180)."""
    with open(path, "wb") as f:
        f.write(struct.pack("<3i", 90, 90, 180))
        f.write(np.ascontiguousarray(values, dtype="<f8").tobytes())


@pytest.fixture(scope="session")
def merl_file(tmp_path_factory):
    """A smooth measured table that varies along every angle, a few bins unmeasured."""
    ih, idd, ip = np.meshgrid(np.arange(90), np.arange(90), np.arange(180), indexing="ij")
    base = 40 + 900 * np.exp(-ih / 6.0) + 3 * idd + 0.5 * np.cos(ip * np.pi / 90)
    values = np.stack([base, 0.8 * base, 1.2 * base])
    values[:, 5, 80:, :] = -1
    path = tmp_path_factory.mktemp("merl") / "smooth.binary"
    write_merl(path, values)
    return str(path)
