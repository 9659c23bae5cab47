#ifndef LOBESCOPE_BENCH_REFERENCE_MODELS_H
#define LOBESCOPE_BENCH_REFERENCE_MODELS_H

// Plain C versions of the four models' formulas on bare floats, with the same float and
// double steps: the yardstick for what an evaluation through the model classes should cost.
// Each is an ordinary out-of-line function, called once per evaluation as a plain C program
// would call it, so that the compiler cannot fold the loop of evaluations away.

#include <math.h>

#define REF_FUNC __attribute__((noipa)) static

struct refDir {
    float x, y, z;
};

static inline float refDot(refDir a, refDir b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

REF_FUNC float refLambert(float Kd, refDir, refDir, refDir) {
    return (float)(Kd / 3.141592653589793);
}

REF_FUNC float refPhong(float Kd, float Ks, int n, refDir in, refDir out, refDir N) {
    const float t = refDot(N, out);
    const float t2 = 2 * t;
    refDir r = {out.x - N.x * t2, out.y - N.y * t2, out.z - N.z * t2};
    float s = refDot(r, in);
    if ((double)s < 1e-6) s = 0;
    return (float)((n + 2) * (double)Ks / 6.283185307179586 * pow((double)s, (double)n) +
                   Kd / 3.141592653589793);
}

REF_FUNC float refCook(float Kd, float sqrtFo, float m, refDir L, refDir out, refDir N) {
    const refDir V = {-out.x, -out.y, -out.z};
    const double diffuse = Kd / 3.141592653589793;
    const float NL = refDot(N, L), NV = refDot(N, V);
    if (NL == 0 || NV == 0) return (float)diffuse;
    refDir H = {L.x + V.x, L.y + V.y, L.z + V.z};
    const float len = (float)sqrt((double)refDot(H, H));
    H.x /= len;
    H.y /= len;
    H.z /= len;
    const float c = refDot(N, H);
    const float alpha = (float)acos((double)c);
    const float t = (float)(tan((double)alpha) / m);
    const float nt2 = -t * t;
    const float D = (float)(exp((double)nt2) / (m * 3.141592653589793 * m * c * c * c * c));
    const float VH = refDot(V, H);
    const float G1 = (float)(2.0 * c * NL / VH), G2 = (float)(2.0 * c * NV / VH);
    float G = G2 < G1 ? G2 : G1;
    G = 1 < G ? 1 : G;
    const float eta = (1 + sqrtFo) / (1 - sqrtFo);
    const float g = (float)sqrt((double)(eta * eta + VH * VH - 1));
    const float gmk = g - VH, gpk = g + VH;
    const float a = VH * gpk - 1, b = VH * gmk + 1;
    const float F = (float)(0.5 * (gmk * gmk) / (gpk * gpk) * (1.0 + (a * a) / (b * b)));
    return (float)((F * D * G) / (NL * 4 * NV) + diffuse);
}

REF_FUNC float refOrenNayar(float Kd, float sigma, refDir L, refDir out, refDir N) {
    const refDir V = {-out.x, -out.y, -out.z};
    const float NV = refDot(N, V), NL = refDot(N, L);
    const float tr = (float)acos((double)NV), ti = (float)acos((double)NL);
    refDir PV = {V.x - N.x * NV, V.y - N.y * NV, V.z - N.z * NV};
    refDir PL = {L.x - N.x * NL, L.y - N.y * NL, L.z - N.z * NL};
    const float lv = (float)sqrt((double)refDot(PV, PV)), ll = (float)sqrt((double)refDot(PL, PL));
    if (lv <= 1e-6) {
        PV.x = PV.y = PV.z = 1e20f;
    } else {
        PV.x /= lv;
        PV.y /= lv;
        PV.z /= lv;
    }
    if (ll <= 1e-6) {
        PL.x = PL.y = PL.z = 1e20f;
    } else {
        PL.x /= ll;
        PL.y /= ll;
        PL.z /= ll;
    }
    const float cd = (PV.x >= 1e20f && PL.x >= 1e20f) ? 1e20f : refDot(PL, PV);
    const float alpha = tr > ti ? tr : ti, beta = tr < ti ? tr : ti;
    const float s = sigma * sigma;
    const float C1 = (s * -0.5f) / (s + 0.33f) + 1;
    const float A = 0.45f * s / (s + 0.09f);
    const float k = (float)((2 * beta) / 3.141592653589793);
    const float C2 =
        cd > 0 ? (float)(A * sin((double)alpha)) : (float)(A * (sin((double)alpha) - k * k * k));
    const float q = (float)((beta * 4) * alpha / 9.869604401089358);
    const float C3 = (0.125f * s / (s + 0.09f)) * (q * q);
    const float lim = 1.57079625f;
    const float tb = beta < lim ? beta : lim;
    const float hs = (alpha + beta) / 2, th = hs < lim ? hs : lim;
    const float acd = cd >= 0 ? cd : -cd;
    const float L1 =
        (float)(Kd / 3.141592653589793 *
                (C1 + (C2 * cd) * tan((double)tb) + ((1 - acd) * C3) * tan((double)th)));
    const float L2 =
        (float)((Kd * Kd * 0.17f) / 3.141592653589793 * s / (s + 0.13f) * (1 - (cd * k) * k));
    const float r = L1 + L2;
    return r > 0 ? r : 0;
}

#endif
