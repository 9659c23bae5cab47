"""A model file's parsers on the module's worker threads go with the model: making, evaluating
and dropping model after model leaves the process's memory flat, as the built-in models do."""

import os

import numpy as np
import pytest

import lobescope

from conftest import MODELS as EXAMPLES

PAIRS = 100_000  # enough that fr runs on the worker threads
MODELS = 300
PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_bytes():
    """The process's resident set, from /proc/self/statm (its second field, in pages)."""
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def directions(rng, count):
    """count unit directions above the surface, float32."""
    d = rng.normal(size=(count, 3))
    d[:, 2] = np.abs(d[:, 2]) + 1e-3
    return (d / np.linalg.norm(d, axis=1, keepdims=True)).astype(np.float32)


# Under AddressSanitizer freed memory waits in its quarantine, so the resident set grows whatever
# the module frees; there the leak check at exit stands in for this measure.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's quarantine keeps freed memory resident")
def test_file_models_made_one_after_another_leave_memory_flat():
    path = EXAMPLES / "ggx.lbm"
    rng = np.random.default_rng(7)
    wi, wo = directions(rng, PAIRS), directions(rng, PAIRS)

    def one(k):
        # from_file and with_params each make a model of their own, with parsers of their own.
        model = lobescope.Model.from_file(str(path))
        if k % 2:
            model = model.with_params(alpha=0.25)
        values = model.fr(wi, wo)
        assert values.shape == (PAIRS,) and np.all(values > 0)

    # The allocator's and the pool's first growth is no part of what is measured.
    for k in range(20):
        one(k)
    before = resident_bytes()
    for k in range(MODELS):
        one(k)
    grown = resident_bytes() - before
    # With a parser kept per worker thread and model, 300 models on 15 cores grew the process
    # by 53 MB (2,000 by 360 MB); with the parsers dropped it grows by less than 0.1 MB.
    assert grown < 8 << 20, f"the process grew by {grown / 2**20:.1f} MB over {MODELS} models"
