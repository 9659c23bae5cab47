"""scipy's least_squares on the residuals fit_bench's refineCook gives the solver: Cook-Torrance
(Kd, Fo, m) under the cos metric on every bin of the Phong file above the surface, from the same
three starts, in the same box, single-threaded. Prints, per start, the evaluations (nfev: the
residuals; njev: the Jacobians, by scipy's default forward differences), the cost, where it
ended and the wall and CPU time, as one line each for setting beside fit_bench's.

Usage: fit_bench --write-bins BINS && /usr/bin/python3 bench/fit_scipy.py BINS
"""

import os

# One thread for numpy's and scipy's own linear algebra: the single-threaded reference.
for _name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_name] = "1"

import sys  # noqa: E402
import time  # noqa: E402

import numpy as np  # noqa: E402
from scipy.optimize import least_squares  # noqa: E402


def read_bins(path):
    data = open(path, "rb").read()
    count = int(np.frombuffer(data[:8], dtype="<u8")[0])
    rows = np.frombuffer(data[8:8 + count * 32], dtype="<f4").reshape(count, 8).astype(np.float64)
    starts = np.frombuffer(data[8 + count * 32:], dtype="<f8").reshape(3, 3)
    return rows, starts


class cookTorrance:
    """fr = Kd / pi + F D G / (4 cos_l cos_v) from the model's declared formula, over the bins'
    geometry worked out once."""

    def __init__(self, rows):
        l, v = rows[:, 0:3], -rows[:, 3:6]
        h = l + v
        hh = np.sum(h * h, axis=1)
        self.cos_l, self.cos_v = l[:, 2], v[:, 2]
        self.c2 = h[:, 2] ** 2 / hh
        self.tan2 = (h[:, 0] ** 2 + h[:, 1] ** 2) / h[:, 2] ** 2
        self.k = 0.5 * np.sqrt(hh)
        c = np.sqrt(self.c2)
        self.G = np.minimum(1, np.minimum(2 * c * self.cos_l / self.k, 2 * c * self.cos_v / self.k))
        self.horizon = (self.cos_l == 0) | (self.cos_v == 0)
        self.scale = np.sqrt(rows[:, 7]) * self.cos_l * self.cos_v
        self.target = self.scale * rows[:, 6]

    def residuals(self, x):
        kd, fo, m = x
        D = np.exp(-self.tan2 / (m * m)) / (np.pi * m * m * self.c2 * self.c2)
        s = np.sqrt(fo)
        eta = (1 + s) / (1 - s)
        k = self.k
        g = np.sqrt(eta * eta + k * k - 1)
        a, b = k * (g + k) - 1, k * (g - k) + 1
        F = 0.5 * (g - k) ** 2 / (g + k) ** 2 * (1 + a * a / (b * b))
        specular = np.where(self.horizon, 0, F * D * self.G / (4 * self.cos_l * self.cos_v))
        return self.scale * (kd / np.pi + specular) - self.target


def main():
    rows, starts = read_bins(sys.argv[1])
    model = cookTorrance(rows)
    lower, upper = [1e-6, 0, 0.01], [1, 0.999998, np.inf]
    print(f"bins={len(rows)} cores={os.cpu_count()}")
    for k, x0 in enumerate(starts):
        wall, cpu = time.perf_counter(), time.process_time()
        r = least_squares(model.residuals, x0, bounds=(lower, upper))
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        print(f"least_squares/{k} nfev={r.nfev} njev={r.njev} cost={r.cost:.6g} "
              f"Kd={r.x[0]:.6g} Fo={r.x[1]:.6g} m={r.x[2]:.6g} wall_s={wall:.3f} cpu_s={cpu:.3f}")


if __name__ == "__main__":
    main()
