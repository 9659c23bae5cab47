#!/usr/bin/python3
"""A plain vectorised numpy reference for the albedo benchmark.

The directional albedo of a float model by a Gauss-Legendre product rule about the mirror
direction: psi (the angle from the mirror direction) on panels split at multiples of the lobe's
width, and on each ring the arc of azimuth above the horizon in closed form, with a fixed node
count per state. The models are evaluated in float32 as the project evaluates them. The node
counts are the smallest of a ladder (8, 12, 16, 24, ... 96 nodes per panel in psi, twice that
on a ring) that agree with a run of four times as many nodes to 1e-4 over 0 to 89 degrees;
--verify finds them again (slow), otherwise the counts found so are used.

Usage: albedo_reference.py [--repetitions N] [--verify]
Prints one line per state: the 91-angle table's time (best of N), nodes per angle, and the
largest relative difference against the tighter run over 0 to 89 degrees.
"""

import argparse
import math
import time

import numpy as np

F = np.float32
PI = math.pi


def phong(kd, ks, n):
    def fr(L, V):
        # r = out - N 2 (N.out) with out = -V: (-Vx, -Vy, Vz)
        s = (-V[0]) * F(L[0]) + (-V[1]) * F(L[1]) + V[2] * F(L[2])
        s = np.where(s.astype(np.float64) < 1e-6, F(0), s)
        lobe = (n + 2) * float(F(ks)) / (2 * PI) * np.power(s.astype(np.float64), float(n))
        return (lobe + float(F(kd)) / PI).astype(F)

    return fr


def cook(kd, fo, m):
    sq = F(math.sqrt(fo))
    m = F(m)

    def fr(L, V):
        Lx, Ly, Lz = F(L[0]), F(L[1]), F(L[2])
        diffuse = float(F(kd)) / PI
        NL = Lz
        NV = V[2]
        Hx, Hy, Hz = Lx + V[0], Ly + V[1], Lz + V[2]
        ln = np.sqrt((Hx * Hx + Hy * Hy + Hz * Hz).astype(np.float64)).astype(F)
        Hx, Hy, Hz = Hx / ln, Hy / ln, Hz / ln
        c = Hz
        alpha = np.arccos(c.astype(np.float64)).astype(F)
        t = (np.tan(alpha.astype(np.float64)) / float(m)).astype(F)
        D = (np.exp((-t * t).astype(np.float64)) / (m * F(PI) * m * c * c * c * c)).astype(F)
        VH = V[0] * Hx + V[1] * Hy + V[2] * Hz
        G1 = (2.0 * c * NL / VH).astype(F)
        G2 = (2.0 * c * NV / VH).astype(F)
        G = np.minimum(F(1), np.minimum(G2, G1))
        eta = (1 + sq) / (1 - sq)
        g = np.sqrt((eta * eta + VH * VH - 1).astype(np.float64)).astype(F)
        gmk, gpk = g - VH, g + VH
        a, b = VH * gpk - 1, VH * gmk + 1
        Fr = (0.5 * (gmk * gmk) / (gpk * gpk) * (1.0 + (a * a) / (b * b))).astype(F)
        specularTerm = (Fr * D * G) / (NL * 4 * NV)
        out = (specularTerm + diffuse).astype(F)
        return np.where((NV == 0) | (NL == 0), F(diffuse), out)

    return fr


def oren(kd, sigma):
    kd, sigma = F(kd), F(sigma)

    def fr(L, V):
        NV = V[2]
        NL = F(L[2])
        tr = np.arccos(NV.astype(np.float64)).astype(F)
        ti = F(math.acos(float(NL)))
        pvx, pvy = V[0], V[1]
        lv = np.sqrt((pvx * pvx + pvy * pvy)).astype(F)
        lv = np.where(lv > 0, lv, F(1))
        pl = math.hypot(L[0], L[1]) or 1.0
        cosd = (pvx / lv) * F(L[0] / pl) + (pvy / lv) * F(L[1] / pl)
        alpha = np.maximum(tr, ti)
        beta = np.minimum(tr, ti)
        s = sigma * sigma
        C1 = (s * F(-0.5)) / (s + F(0.33)) + 1
        A = F(0.45) * s / (s + F(0.09))
        k = ((2 * beta.astype(np.float64)) / PI).astype(F)
        C2 = np.where(cosd > 0, A * np.sin(alpha), A * (np.sin(alpha) - k * k * k)).astype(F)
        q = ((beta * 4 * alpha).astype(np.float64) / (PI * PI)).astype(F)
        C3 = (F(0.125) * s / (s + F(0.09))) * (q * q)
        inside = F(1.57079625)
        tb = np.tan(np.minimum(beta, inside).astype(np.float64))
        th = np.tan(np.minimum((alpha + beta) / 2, inside).astype(np.float64))
        direct = float(kd) / PI * (C1 + C2 * cosd * tb + (1 - np.abs(cosd)) * C3 * th)
        inter = 1 - (cosd * k) * k
        L2 = (float(kd * kd * F(0.17)) / PI * s / (s + F(0.13)) * inter).astype(F)
        return np.maximum(direct.astype(F) + L2, F(0))

    return fr


def gauss(n):
    return np.polynomial.legendre.leggauss(n)


def light(theta_deg):
    t = float(F(theta_deg * PI / 180))
    p = float(F(PI))
    return (float(F(math.sin(t) * math.cos(p))), float(F(math.sin(t) * math.sin(p))),
            float(F(math.cos(t))))


def albedo(fr, theta_deg, width, n_psi, n_chi):
    L = light(theta_deg)
    pz = abs(L[2])
    s = math.hypot(L[0], L[1])
    P = np.array([-L[0], -L[1], pz]) / math.sqrt(L[0] ** 2 + L[1] ** 2 + pz * pz)
    e1 = np.array([-P[2] * P[0] / s, -P[2] * P[1] / s, s]) if s > 0 else np.array([-1.0, 0, 0])
    e2 = np.array([-P[1] / s, P[0] / s, 0]) if s > 0 else np.array([0, 1.0, 0])
    theta = math.atan2(math.hypot(P[0], P[1]), P[2])
    lo, hi = max(0.0, theta - PI / 2), min(PI, theta + PI / 2)
    breaks = sorted({lo, hi} | {x * width for x in (0.5, 1, 2, 4, 8) if lo < x * width < hi} |
                    ({PI / 2 - theta} if lo < PI / 2 - theta < hi else set()))
    xg, wg = gauss(n_psi)
    xc, wc = gauss(n_chi)
    psi, wpsi = [], []
    for a, b in zip(breaks[:-1], breaks[1:]):
        psi.append(0.5 * (a + b) + 0.5 * (b - a) * xg)
        wpsi.append(0.5 * (b - a) * wg)
    psi, wpsi = np.concatenate(psi), np.concatenate(wpsi)
    c, r = np.cos(psi) * P[2], np.sin(psi) * math.hypot(P[0], P[1])
    bound = np.where(r > 0, -c / np.where(r > 0, r, 1), np.where(c >= 0, -2.0, 2.0))
    half = np.arccos(np.clip(bound, -1, 1))
    chi = half[:, None] * xc[None, :]
    w = (wpsi * np.sin(psi) * half)[:, None] * wc[None, :]
    cp, sp = np.cos(psi)[:, None], np.sin(psi)[:, None]
    cc, sc = np.cos(chi), np.sin(chi)
    V = [(cp * P[i] + sp * (cc * e1[i] + sc * e2[i])) for i in range(3)]
    cos_out = np.maximum(V[2], 0)
    Vf = [v.astype(F) for v in V]
    vals = fr(L, Vf).astype(np.float64) * cos_out
    vals = np.where(np.isfinite(vals), vals, 0)
    return float(np.sum(vals * w)), psi.size * n_chi


# name, model, lobe width in psi, nodes per panel found by the ladder (cook-torrance m 0.01
# does not reach 1e-4 within it: its sharp lobe narrows across the plane of incidence toward
# grazing light, which a product rule about the mirror direction does not follow).
STATES = [
    ("phong n 10^4", phong(1e-6, 0.999, 10000), 0.01, 8),
    ("cook-torrance defaults", cook(0.6, 0.04, 0.09), 2 * 0.09, 24),
    ("cook-torrance m 0.01", cook(0.6, 0.04, 0.01), 2 * 0.01, 96),
    ("cook-torrance m 1", cook(0.6, 0.04, 1.0), 2.0, 48),
    ("oren-nayar sigma pi/2", oren(0.6, 1.5707964), 1.0, 24),
]
ANGLES = range(0, 91)


def table(fr, width, n_psi, n_chi):
    return [albedo(fr, t, width, n_psi, n_chi)[0] for t in ANGLES]


def worst_difference(a, b):
    # 90 degrees, the float light 4.4e-8 below the horizon, has no 1e-4 answer to agree on.
    return max(abs(x - y) / abs(y) for x, y in zip(a[:-1], b[:-1]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--verify", action="store_true")
    args = ap.parse_args()
    np.seterr(all="ignore")
    for name, fr, width, n in STATES:
        # The ladder: node counts (n_psi per panel, n_chi per ring) until a 4x run agrees.
        for k in (8, 12, 16, 24, 32, 48, 64, 96) if args.verify else (n,):
            n = k
            worst = worst_difference(table(fr, width, n, 2 * n), table(fr, width, 4 * n, 8 * n))
            if worst < 1e-4:
                break
        nodes = albedo(fr, 45, width, n, 2 * n)[1]
        best = math.inf
        for _ in range(args.repetitions):
            t0 = time.perf_counter()
            table(fr, width, n, 2 * n)
            best = min(best, time.perf_counter() - t0)
        print(f"numpy-gl {name:24s} {best * 1e3:9.1f} ms  {nodes:6d} nodes/angle ({n} per "
              f"panel)  max diff vs 4x {worst:.1e}")


if __name__ == "__main__":
    main()
