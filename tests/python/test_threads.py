"""Eight threads calling fr, samples and fit at once, each on values of its own: every result is
the one the same call gives alone. Sizes stay small enough for the sanitizer run."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import lobescope

THREADS = 8


def directions(seed, n=10_000):
    rng = np.random.default_rng(seed)
    d = rng.normal(size=(n, 3))
    d[:, 2] = np.abs(d[:, 2])
    return (d / np.linalg.norm(d, axis=1, keepdims=True)).astype(np.float32)


def fr_call(k):
    model = lobescope.Model("ggx", alpha=0.05 + 0.05 * k)
    return model.fr(directions(k), directions(100 + k))


def samples_call(k):
    state = lobescope.State(model=lobescope.Model("phong", n=10 + k), incident=5 * k)
    return lobescope.samples(state, "disk", cells=60)["value"]


def fit_call(k):
    target = lobescope.Model("cook-torrance", Kd=0.2, Fo=0.05, m=0.2 + 0.02 * k)
    return lobescope.fit(target, "cook-torrance", fix={"Kd": 0.2}).params


def test_threads_at_once_give_what_each_call_gives_alone():
    # A fit takes about a second; four of them run among the other calls.
    calls = [(call, k) for k in range(THREADS) for call in (fr_call, samples_call)]
    calls += [(fit_call, k) for k in range(THREADS // 2)]
    alone = [call(k) for call, k in calls]
    with ThreadPoolExecutor(THREADS) as pool:
        together = list(pool.map(lambda c: c[0](c[1]), calls))
    for (call, k), a, t in zip(calls, alone, together):
        if isinstance(a, dict):
            assert a == t, (call.__name__, k)
        else:
            np.testing.assert_array_equal(a, t, err_msg=f"{call.__name__} {k}")
