"""The Python module's speed beside its targets: Cook-Torrance's fr over 10^6 float32 direction
pairs against the same loop in C++ (bench/fr_loop.cpp) on one core, the same call on all cores
and on two, and the time of `import lobescope`; a 785,456-cell disk from samples() beside fr
over the same pairs on one core; eight threads each making disks of its own state beside one;
Lambert's fr beside the numpy expression of the same values on two cores; GGX's Model.sample
over 10^6 rows under one light beside the same sampleRows call in C++ (bench/sample_loop.cpp),
on all cores and on two.

Usage: python3 bench/python_bench.py BUILD_DIR [fr|disk|threads|lambert|sample ...] (default
all five). The cores are chosen with taskset, each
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

# The disk of samples(plot="disk", cells=1000), 785,456 cells, beside Model.fr over the same
# direction pairs as (N, 3) float32 arrays, on the one core the process is given: the rounds
# alternate. "fresh" makes a new State for every disk, as a sweep does; "again" asks the same
# state once more.
TIMED_DISK = """
import sys, time, numpy as np, lobescope
cells = 1000
state = lobescope.State()
table = lobescope.samples(state, plot="disk", cells=cells)
wo = np.ascontiguousarray(np.stack([table["x"], table["y"], table["z"]], axis=1))
wi = np.ascontiguousarray(np.broadcast_to(state.light, wo.shape))
model = state.model
same = bool(np.array_equal(model.fr(wi, wo), table["value"]))
rows = len(wo)
del table
fresh, again, fr = [], [], []
for _ in range({repeats}):
    start = time.perf_counter()
    t = lobescope.samples(lobescope.State(), plot="disk", cells=cells)
    fresh.append(time.perf_counter() - start)
    del t
    start = time.perf_counter()
    t = lobescope.samples(state, plot="disk", cells=cells)
    again.append(time.perf_counter() - start)
    del t
    start = time.perf_counter()
    v = model.fr(wi, wo)
    fr.append(time.perf_counter() - start)
    del v
print(rows, int(same), min(fresh), np.median(fresh), min(again), np.median(again), min(fr),
      np.median(fr))
"""

# Disks from threads, each with a State of its own, for a fixed time after one disk each.
TIMED_THREADS = """
import sys, threading, time, lobescope
threads, seconds = {threads}, {seconds}
states = [lobescope.State() for _ in range(threads)]
for s in states:
    lobescope.samples(s, plot="disk", cells=1000)
done = [0] * threads
go = threading.Barrier(threads + 1)
def work(k):
    go.wait()
    while time.perf_counter() < stop:
        lobescope.samples(states[k], plot="disk", cells=1000)
        done[k] += 1
workers = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
for w in workers:
    w.start()
start = time.perf_counter()
stop = start + seconds  # read by the workers once the barrier lets them go
go.wait()
for w in workers:
    w.join()
print(sum(done) / (time.perf_counter() - start))
"""

# Lambert's fr over (10^6, 3) float32 C-contiguous arrays beside the same values in numpy, the
# rounds alternating; the minimum and the median of each.
TIMED_LAMBERT = """
import sys, time, numpy as np, lobescope
pairs = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 2, 3)
wi, wo = np.ascontiguousarray(pairs[:, 0]), np.ascontiguousarray(pairs[:, 1])
model = lobescope.Model("lambert")
kd = model.params["Kd"]
def numpy_values():
    return np.where((wi[:, 2] > 0) & (wo[:, 2] > 0), np.float32(kd / np.pi), np.float32(0))
same = bool(np.array_equal(model.fr(wi, wo), numpy_values()))
fr, ref = [], []
for _ in range({repeats}):
    start = time.perf_counter()
    v = model.fr(wi, wo)
    fr.append(time.perf_counter() - start)
    del v
    start = time.perf_counter()
    v = numpy_values()
    ref.append(time.perf_counter() - start)
    del v
print(int(same), min(fr), np.median(fr), min(ref), np.median(ref))
"""

# GGX's Model.sample under one light (a (3,) wi broadcast against u) over (10^6, 2) float64
# numbers; the weights of the last call are written for the comparison with the C++ call.
TIMED_SAMPLE = """
import sys, time, math, numpy as np, lobescope
u = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 2)
t = math.radians(60)
wi = np.array([math.sin(t), 0, math.cos(t)])
model = lobescope.Model("ggx")
model.sample(wi, u[:16])  # the sampler is made on first use: not part of the figure
best = 1e30
for _ in range({repeats}):
    start = time.perf_counter()
    wo, weight, pdf = model.sample(wi, u)
    best = min(best, time.perf_counter() - start)
    del wo, pdf
weight.tofile(sys.argv[2])
print(best)
"""

# lobescope loads numpy only when it first takes or gives an array: the second figure includes it.
TIMED_IMPORT = "import time; t = time.perf_counter(); import {}; print(time.perf_counter() - t)"


def run(cores, command):
    """The last line a command prints, run on the given cores ('' for all of this process's)."""
    return run_all(cores, command)[-1]


def run_all(cores, command):
    """The numbers of the last line a command prints, run on the given cores."""
    prefix = ["taskset", "-c", cores] if cores else []
    done = subprocess.run(prefix + command, capture_output=True, text=True, env=ENV, check=True)
    return [float(v) for v in done.stdout.splitlines()[-1].split()]


def pairs_file(path):
    """Unit directions over the upper hemisphere, light and view apart, as float32."""
    rng = np.random.default_rng(2024)
    v = rng.normal(size=(PAIRS, 2, 3))
    v[..., 2] = np.abs(v[..., 2])
    v /= np.linalg.norm(v, axis=-1, keepdims=True)
    v.astype(np.float32).tofile(path)


def main():
    parts = sys.argv[2:] or ["fr", "disk", "threads", "lambert", "sample"]
    cores = len(os.sched_getaffinity(0))
    same = True
    with tempfile.TemporaryDirectory() as tmp:
        pairs = os.path.join(tmp, "pairs.f32")
        pairs_file(pairs)
        if "fr" in parts:
            same = fr_figures(tmp, pairs, cores) and same
        if "disk" in parts:
            same = disk_figures() and same
        if "threads" in parts:
            thread_figures(cores)
        if "lambert" in parts:
            same = lambert_figures(pairs) and same
        if "sample" in parts:
            same = sample_figures(tmp, cores) and same
    return 0 if same else 1


def fr_figures(tmp, pairs, cores):
    """Cook-Torrance's fr beside the C++ loop on one core, two and all, and the imports."""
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
    for label, n, t in [("Python fr, 2 cores", 2, two),
                        (f"Python fr, all {cores} cores", cores, every)]:
        print(f"{label:<34}{t * 1e3:>8.2f}{t * ns:>9.2f}  {cpp / t:.2f}x faster than the C++ "
              f"loop (target >= {0.6 * n:.1f}x)")
    print(f"{'import lobescope':<34}{imports[0] * 1e3:>8.1f}{'':>9}  ms (target < 200 ms)")
    print(f"{'import lobescope, numpy':<34}{imports[1] * 1e3:>8.1f}{'':>9}  ms")
    return same


def disk_figures():
    """samples' disk beside fr over the same pairs, on one core."""
    python = [sys.executable, "-c", TIMED_DISK.format(repeats=REPEATS)]
    best = None
    for _ in range(ROUNDS):
        r = run_all("0", python)
        best = r if best is None else [min(a, b) for a, b in zip(best, r)]
    rows, same, fresh, fresh_med, again, again_med, fr, fr_med = best
    print(f"\nsamples(plot='disk', cells=1000), {int(rows):,} cells, on 1 core (best of {ROUNDS} "
          f"x {REPEATS}, medians beside); values {'bit-identical' if same else 'DIFFERENT'} to "
          f"fr's")
    print(f"{'':<34}{'ms':>8}{'median':>9}  figure beside its target")
    print(f"{'Model.fr on the same pairs':<34}{fr * 1e3:>8.2f}{fr_med * 1e3:>9.2f}")
    print(f"{'samples, a new State each':<34}{fresh * 1e3:>8.2f}{fresh_med * 1e3:>9.2f}  "
          f"{fresh / fr:.3f}x fr (target <= 1.3x)")
    print(f"{'samples, the same State again':<34}{again * 1e3:>8.2f}{again_med * 1e3:>9.2f}  "
          f"{again / fr:.3f}x fr (target <= 1.3x)")
    return bool(same) and int(rows) == 785_456


def thread_figures(cores):
    """Disks per second from one thread and from eight, each thread with its own State."""
    seconds = 2

    def rate(threads, on):
        return max(run(on, [sys.executable, "-c", TIMED_THREADS.format(threads=threads,
                                                                      seconds=seconds)])
                   for _ in range(ROUNDS))

    every = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    one_core = rate(1, "0")
    one_all = rate(1, every)
    eight = rate(8, every)
    print(f"\nDisks of 785,456 cells per second, each thread with its own State (best of "
          f"{ROUNDS} runs of {seconds} s)")
    print(f"{'1 thread, 1 core':<34}{one_core:>8.1f}")
    print(f"{f'1 thread, {cores} cores':<34}{one_all:>8.1f}  samples shares fr out to the "
          f"cores that are free")
    print(f"{f'8 threads, {cores} cores':<34}{eight:>8.1f}  {eight / one_core:.2f}x 1 thread on "
          f"1 core (target >= 4x); {eight / one_all:.2f}x 1 thread on the same {cores} cores")


def lambert_figures(pairs_path):
    """Lambert's fr beside numpy's expression of its values, on two cores."""
    python = [sys.executable, "-c", TIMED_LAMBERT.format(repeats=3 * REPEATS), pairs_path]
    best = None
    for _ in range(ROUNDS):
        r = run_all("0,1", python)
        best = r if best is None else [min(a, b) for a, b in zip(best, r)]
    same, fr, fr_med, ref, ref_med = best
    print(f"\nLambert's fr over {PAIRS:,} C-contiguous (N, 3) float32 pairs on 2 cores, "
          f"alternating with numpy (best of {ROUNDS} x {3 * REPEATS}); values "
          f"{'bit-identical' if same else 'DIFFERENT'}")
    print(f"{'':<34}{'min ms':>8}{'median':>9}  figure beside its target")
    print(f"{'np.where(wi.z > 0 & wo.z > 0, ...)':<34}{ref * 1e3:>8.2f}{ref_med * 1e3:>9.2f}")
    print(f"{'Model(lambert).fr':<34}{fr * 1e3:>8.2f}{fr_med * 1e3:>9.2f}  {fr / ref:.3f}x "
          f"numpy's min, {fr_med / ref_med:.3f}x its median (target <= 1x)")
    return bool(same)


def two_idle_cores():
    """The two of this process's cores that were least busy over a tenth of a second."""
    def ticks():
        busy = {}
        with open("/proc/stat") as f:
            for line in f:
                name, *v = line.split()
                if name.startswith("cpu") and name != "cpu":
                    v = [int(x) for x in v]
                    busy[int(name[3:])] = (sum(v) - v[3] - v[4], sum(v))
        return busy
    import time
    a = ticks()
    time.sleep(0.1)
    b = ticks()
    load = {c: (b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1])
            for c in os.sched_getaffinity(0) if c in a and c in b}
    return ",".join(str(c) for c in sorted(sorted(load, key=load.get)[:2]))


def sample_figures(tmp, cores):
    """GGX's Model.sample beside sampleRows in C++ on the same numbers, all cores and two."""
    numbers = os.path.join(tmp, "u.f64")
    np.random.default_rng(7).random((PAIRS, 2)).tofile(numbers)
    loop = os.path.join(BUILD, "bench", "sample_loop")
    python = [sys.executable, "-c", TIMED_SAMPLE.format(repeats=REPEATS), numbers]
    two = two_idle_cores()
    best = {}
    outputs = {}
    for _ in range(ROUNDS):
        for on, label in (("", "all"), (two, "two")):
            for kind, command in (("cpp", [loop]), ("py", python)):
                out = outputs.setdefault((kind, label), os.path.join(tmp, f"{kind}{label}.f64"))
                args = [loop, numbers, out, str(REPEATS)] if kind == "cpp" else python + [out]
                t = run(on, args)
                best[kind, label] = min(best.get((kind, label), 1e30), t)
    reference = np.fromfile(outputs["cpp", "all"], dtype=np.uint64)
    same = all(np.array_equal(np.fromfile(p, dtype=np.uint64), reference)
               for p in outputs.values())
    print(f"\nGGX Model.sample(wi, u) over {PAIRS:,} rows, one light (60 degrees) broadcast, u "
          f"float64 (best of {ROUNDS} x {REPEATS}); weights "
          f"{'bit-identical' if same else 'DIFFERENT'} to the C++ call's")
    print(f"{'':<34}{'ms':>8}{'M/s':>9}  figure beside its target")
    for label, name in (("all", f"all {cores} cores"), ("two", f"2 cores ({two})")):
        cpp, py = best["cpp", label], best["py", label]
        print(f"{'C++ sampleRows, ' + name:<34}{cpp * 1e3:>8.2f}{PAIRS / cpp / 1e6:>9.1f}")
        print(f"{'Python sample, ' + name:<34}{py * 1e3:>8.2f}{PAIRS / py / 1e6:>9.1f}  "
              f"{py / cpp:.3f}x the C++ call (target <= 1.5x)")
    return same


if __name__ == "__main__":
    sys.exit(main())
