"""lobescope.batch beside its targets: 32 synthetic measured files fitted to 4 models on a cluster
of this machine (lobescope.batch.local_cluster: a worker per usable core, one thread each), the
cluster's start excluded, against the same fits one after another on one core times the number
of cores (target: at least 0.75 of it), and the peak memory of a worker (target: at most
250 MB).

The 32 files are 4 tables of lobes of their own widths, 8 copies of each, so that the one-core
fits of the 4 tables, 16 fits in a process of its own pinned with taskset, time the whole batch's
mix of work exactly. The same 16 fits in a pinned process on every usable core at once give the
machine's own ceiling: how far its cores slow each other down (shared memory bandwidth and
caches, a virtual machine's neighbours) with nothing of Dask in between; the batch's ratio is
stated against both. The fits' own share of the workers' time (the sum of the rows' times, each
fit's wall time without reading its file and making its bins, over workers x elapsed) tells the
time spent in the fits from the rest: the files, the bins, Dask's own work and the idle tail of
the batch. The machine's load average is stated at the start and the end.

Usage: python3 bench/batch_bench.py BUILD_DIR"""

import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
sys.path.insert(0, os.path.join(BUILD, "python"))
ENV = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"))

MODELS = ["ggx", "cook-torrance", "oren-nayar", "lambert"]
TABLES = 4
COPIES = 8
THROUGHPUT_TARGET = 0.75
MEMORY_TARGET_MB = 250

ONE_CORE = """
import sys, time, lobescope
files, models = sys.argv[1].split(","), sys.argv[2].split(",")
start = time.perf_counter()
for f in files:
    for m in models:
        lobescope.fit(lobescope.load_merl(f, "lum"), m)
print(time.perf_counter() - start)
"""


def write_tables(folder):
    ih, idd, _ = np.meshgrid(np.arange(90), np.arange(90), np.arange(180), indexing="ij")
    tables = []
    for k in range(TABLES):
        base = 0.05 + 2.0 * (k + 1) * np.exp(-ih / (4.0 + 2 * k)) + 0.001 * idd
        path = os.path.join(folder, f"table{k}.binary")
        with open(path, "wb") as f:
            f.write(struct.pack("<3i", 90, 90, 180))
            f.write(np.stack([base, 0.8 * base, 1.2 * base]).astype("<f8").tobytes())
        tables.append(path)
    files = []
    for c in range(COPIES):
        for k, table in enumerate(tables):
            copy = os.path.join(folder, f"material{c}-{k}.binary")
            os.link(table, copy)
            files.append(copy)
    return tables, files


def peak_rss_mb():
    import resource

    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def main():
    from distributed import Client

    from lobescope import batch

    cores = batch.usable_cores()
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as folder:
        tables, files = write_tables(folder)
        one = subprocess.run(["taskset", "-c", str(cores[0]), sys.executable, "-c", ONE_CORE,
                              ",".join(tables), ",".join(MODELS)], env=ENV, check=True,
                             capture_output=True, text=True)
        sequential = float(one.stdout)
        rate = TABLES * len(MODELS) / sequential
        start = time.perf_counter()
        every = [subprocess.Popen(["taskset", "-c", str(c), sys.executable, "-c", ONE_CORE,
                                   ",".join(tables), ",".join(MODELS)], env=ENV,
                                  stdout=subprocess.PIPE, text=True) for c in cores]
        for p in every:
            p.communicate()
        together = time.perf_counter() - start
        ceiling = sequential / together
        with batch.local_cluster() as cluster, Client(cluster) as client:
            client.wait_for_workers(len(cores), timeout=120)
            start = time.perf_counter()
            table = batch.fit(files, MODELS, client=client, progress=False)
            elapsed = time.perf_counter() - start
            memory = client.run(peak_rss_mb)
        failed = int((table["status"] != "ok").sum())
        fitting = float(table["time"].sum())
    load_after = os.getloadavg()[0]
    fits = len(files) * len(MODELS)
    throughput = fits / elapsed
    ratio = throughput / (len(cores) * rate)
    worst = max(memory.values())
    print(f"batch of {len(files)} files x {len(MODELS)} models ({', '.join(MODELS)}), "
          f"{len(cores)} workers of one thread on nproc {os.cpu_count()} ({len(cores)} usable)")
    print(f"  one core, one after another: {rate:.3f} fits/s ({sequential:.1f} s for "
          f"{TABLES * len(MODELS)} fits)")
    print(f"  the same on every core at once: {together:.1f} s, the machine's ceiling "
          f"{ceiling:.2f} x (cores x one-core rate)")
    met = "met" if ratio >= THROUGHPUT_TARGET else "MISSED"
    print(f"  batch: {elapsed:.1f} s, {throughput:.3f} fits/s = {ratio:.2f} x (cores x one-core "
          f"rate); target >= {THROUGHPUT_TARGET}: {met}; {ratio / ceiling:.2f} of the machine's "
          "ceiling")
    print(f"  the fits' own share of the workers' time: {fitting / (len(cores) * elapsed):.2f} "
          f"({fitting:.1f} s of fits in {len(cores)} x {elapsed:.1f} s)")
    print(f"  load average: {load_before:.1f} at the start, {load_after:.1f} at the end")
    print(f"  peak memory of a worker: {worst:.0f} MB (least {min(memory.values()):.0f} MB); "
          f"target <= {MEMORY_TARGET_MB} MB: {'met' if worst <= MEMORY_TARGET_MB else 'MISSED'}")
    if failed:
        print(f"  {failed} fits failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
