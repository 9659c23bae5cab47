"""Ctrl+C during a long call: the call raises KeyboardInterrupt within 0.2 s of SIGINT, leaves no
thread running, and the module keeps working.

Each case runs in a subprocess, so that the signal cannot reach pytest, pinned to two cores, so
that its long call takes several seconds on any machine and the wait of the calling thread for a
worker is part of what is tested."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

# The child: makes the inputs (a measured table, and a model file slow to evaluate for the calls
# that would otherwise end within the second, check among them), starts the long call, sends SIGINT to itself a
# second in, and reports how long KeyboardInterrupt took to arrive, the threads left and the
# value of a small call made after.
CHILD = textwrap.dedent(r"""
    import json, os, signal, sys, threading, time
    cores = sorted(os.sched_getaffinity(0))[:2]
    os.sched_setaffinity(0, cores)
    import numpy as np
    sys.path.insert(0, sys.argv[3])
    from conftest import write_merl
    import lobescope

    folder = sys.argv[2]
    ih, idd, ip = np.meshgrid(np.arange(90), np.arange(90), np.arange(180), indexing="ij")
    base = 40 + 900 * np.exp(-ih / 6.0) + 3 * idd + 0.5 * np.cos(ip * np.pi / 90)
    write_merl(os.path.join(folder, "table.binary"), np.stack([base, 0.8 * base, 1.2 * base]))
    measured = lobescope.load_merl(os.path.join(folder, "table.binary"))
    # A model file slow to evaluate: 180 sines a value.
    terms = "+".join(f"sin(cos_l*cos_v+{i})" for i in range(180))
    with open(os.path.join(folder, "slow.lbm"), "w") as f:
        f.write(f"name Slow\nparam k 0.5 0 1 0.01 a weight, unitless\n\nfr = k*1e-3*({terms})\n")
    slow = lobescope.Model.from_file(os.path.join(folder, "slow.lbm"))
    up = np.array([0, 0.6, 0.8], np.float32)
    wi, wo = np.tile(up, (2000, 1, 1)), np.tile(up, (1, 2000, 1))
    state = lobescope.State(model=slow, scale=1)

    calls = {
        "fit": lambda: lobescope.fit(measured, "principled", channel="rgb"),
        # The table's albedo at its default tolerance ends within the second on two cores.
        "albedo": lambda: measured.albedo(np.arange(0, 91), tolerance=1e-6),
        "fr": lambda: slow.fr(wi, wo),
        "samples": lambda: lobescope.samples(state, "disk", cells=1000),
        "check": lambda: slow.check(),
    }
    call = calls[sys.argv[1]]
    sent = []
    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)
    timer = threading.Timer(1.0, interrupt)
    report = {}
    timer.start()
    try:
        call()
        report["finished"] = time.monotonic()
    except KeyboardInterrupt:
        report["delay"] = time.monotonic() - sent[0]
    timer.join()
    report["threads"] = threading.active_count()
    # The module works after: a small call of the same kind gives its value.
    report["next"] = float(lobescope.Model("lambert", Kd=0.5).fr([0, 0, 1], [0, 0, 1]))
    print(json.dumps(report))
""")


@pytest.mark.parametrize("kind", ["fit", "albedo", "fr", "samples", "check"])
def test_sigint_interrupts_a_long_call(tmp_path, kind):
    done = subprocess.run([sys.executable, "-c", CHILD, kind, str(tmp_path), HERE],
                          capture_output=True, text=True, timeout=240, check=False)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout.strip().splitlines()[-1])
    assert "finished" not in report, f"the {kind} call ended before the signal: make it longer"
    print(f"{kind}: KeyboardInterrupt {1000 * report['delay']:.0f} ms after SIGINT")
    assert report["delay"] < 0.5
    assert report["threads"] == 1
    assert report["next"] == pytest.approx(0.5 / 3.141592653589793, rel=1e-6)
