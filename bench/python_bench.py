"""The Python module's speed beside its targets: Cook-Torrance's fr over 10^6 float32 direction
pairs against the same loop in C++ (bench/fr_loop.cpp) on one core, the same call on all cores
and on two, and the time of `import lobescope`.

Usage: python3 bench/python_bench.py BUILD_DIR. The cores are chosen with taskset, each
measurement in a process of its own; every figure is the best of several runs, the rounds
alternating between them."""

import os
import subprocess
import sys
import tempfile

import numpy as np

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
PAIRS = 1_000_000
REPEATS = 7
ROUNDS = 3
ENV = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"))

TIMED_FR = """
import sys, time, numpy as np, lobescope
pairs = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 2, 3)
wi, wo = pairs[:, 0], pairs[:, 1]
model = lobescope.Model("cook-torrance")
best = 1e30
for _ in range({repeats}):
    start = time.perf_counter()
    fr = model.fr(wi, wo)
    best = min(best, time.perf_counter() - start)
fr.tofile(sys.argv[2])
print(best)
"""

# lobescope loads numpy only when it first takes or gives an array: the second figure includes it.
TIMED_IMPORT = "import time; t = time.perf_counter(); import {}; print(time.perf_counter() - t)"


def run(cores, command):
    """The last line a command prints, run on the given cores ('' for all of this process's)."""
    prefix = ["taskset", "-c", cores] if cores else []
    done = subprocess.run(prefix + command, capture_output=True, text=True, env=ENV, check=True)
    return float(done.stdout.split()[-1])


def pairs_file(path):
    """Unit directions over the upper hemisphere, light and view apart, as float32."""
    rng = np.random.default_rng(2024)
    v = rng.normal(size=(PAIRS, 2, 3))
    v[..., 2] = np.abs(v[..., 2])
    v /= np.linalg.norm(v, axis=-1, keepdims=True)
    v.astype(np.float32).tofile(path)


def main():
    cores = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as tmp:
        pairs = os.path.join(tmp, "pairs.f32")
        pairs_file(pairs)
        outputs = {k: os.path.join(tmp, k + ".f32") for k in ("cpp", "py1", "py2", "pyall")}
        loop = os.path.join(BUILD, "bench", "fr_loop")
        python = [sys.executable, "-c", TIMED_FR.format(repeats=REPEATS), pairs]
        # Rounds alternate the measurements, so that another process's load on these cores
        # weighs on each alike; every figure is the best over the rounds.
        cpp = one = two = every = 1e30
        for _ in range(ROUNDS):
            cpp = min(cpp, run("0", [loop, pairs, outputs["cpp"], str(REPEATS)]))
            one = min(one, run("0", python + [outputs["py1"]]))
            two = min(two, run("0,1", python + [outputs["py2"]]))
            every = min(every, run("", python + [outputs["pyall"]]))
        reference = np.fromfile(outputs["cpp"], dtype=np.uint32)
        same = all(np.array_equal(np.fromfile(outputs[k], dtype=np.uint32), reference)
                   for k in ("py1", "py2", "pyall"))
        imports = [min(run("", [sys.executable, "-c", TIMED_IMPORT.format(modules)])
                       for _ in range(REPEATS)) for modules in ("lobescope", "lobescope, numpy")]

    ns = 1e9 / PAIRS
    print(f"Cook-Torrance fr over {PAIRS:,} float32 pairs (best of {ROUNDS} x {REPEATS}); values "
          f"{'bit-identical' if same else 'DIFFERENT'} to the C++ loop's")
    print(f"{'':<34}{'ms':>8}{'ns/pair':>9}  figure beside its target")
    print(f"{'C++ loop, 1 core':<34}{cpp * 1e3:>8.2f}{cpp * ns:>9.2f}")
    print(f"{'Python fr, 1 core':<34}{one * 1e3:>8.2f}{one * ns:>9.2f}  "
          f"{one / cpp:.3f}x the C++ loop (target <= 1.2x)")
    for label, n, t in [("Python fr, 2 cores", 2, two), (f"Python fr, all {cores} cores", cores, every)]:
        print(f"{label:<34}{t * 1e3:>8.2f}{t * ns:>9.2f}  {cpp / t:.2f}x faster than the C++ "
              f"loop (target >= {0.6 * n:.1f}x)")
    print(f"{'import lobescope':<34}{imports[0] * 1e3:>8.1f}{'':>9}  ms (target < 200 ms)")
    print(f"{'import lobescope, numpy':<34}{imports[1] * 1e3:>8.1f}{'':>9}  ms")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
