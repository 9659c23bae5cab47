/*
 * Computes nine reflectance models as functions of their parameters and a pair of unit directions,
 * with no state kept between calls. The incoming direction points away from the surface and the
 * outgoing one into it, so the view vector is the outgoing one negated. The first four work from
 * dot products with the normal they are given. The other five ignore that argument, take z as the
 * normal, gather the pair's half-vector terms through refHalfOf and return 0 unless both
 * directions lie above the surface.
 */
#ifndef LOBESCOPE_BENCH_REFERENCE_MODELS_H
#define LOBESCOPE_BENCH_REFERENCE_MODELS_H

// Plain C versions of the models' formulas on bare floats, with the same float and double
// steps: the yardstick for what an evaluation through the model classes should cost.
// Each is an ordinary out-of-line function, called once per evaluation as a plain C program
// would call it, so that the compiler cannot fold the loop of evaluations away.

#include <math.h>

// noipa does more than forbid inlining: the compiler may not make a copy specialised for constant
// arguments such as 0.6f either, so the parameters are real inputs at each call.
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

// Mirrors out about N and compares the result with in. For out = (0, 0, -1) and in = N = (0, 0,
// 1), t2 is -2, r is (0, 0, 1) and s is 1, so Kd 0.6, Ks 0.07 and n 50 give 0.579 + 0.191 = 0.770.
REF_FUNC float refPhong(float Kd, float Ks, int n, refDir in, refDir out, refDir N) {
    const float t = refDot(N, out);
    const float t2 = 2 * t;
    refDir r = {out.x - N.x * t2, out.y - N.y * t2, out.z - N.z * t2};
    float s = refDot(r, in);
    // Without this a negative s raised to an even n would come out positive and put a second lobe
    // opposite the first.
    if ((double)s < 1e-6) s = 0;
    return (float)((n + 2) * (double)Ks / 6.283185307179586 * pow((double)s, (double)n) +
                   Kd / 3.141592653589793);
}

REF_FUNC float refCook(float Kd, float sqrtFo, float m, refDir L, refDir out, refDir N) {
    const refDir V = {-out.x, -out.y, -out.z};
    const double diffuse = Kd / 3.141592653589793;
    const float NL = refDot(N, L), NV = refDot(N, V);
    // Both cosines are divisors in the last line, so a grazing direction returns the diffuse part
    // alone.
    if (NL == 0 || NV == 0) return (float)diffuse;
    refDir H = {L.x + V.x, L.y + V.y, L.z + V.z};
    const float len = (float)sqrt((double)refDot(H, H));
    H.x /= len;
    H.y /= len;
    H.z /= len;
    const float c = refDot(N, H);
    const float alpha = (float)acos((double)c);
    const float t = (float)(tan((double)alpha) / m);
    // Parsed as (-t) * t, so this is minus the square, the exponent of the Beckmann distribution.
    const float nt2 = -t * t;
    const float D = (float)(exp((double)nt2) / (m * 3.141592653589793 * m * c * c * c * c));
    const float VH = refDot(V, H);
    const float G1 = (float)(2.0 * c * NL / VH), G2 = (float)(2.0 * c * NV / VH);
    float G = G2 < G1 ? G2 : G1;
    G = 1 < G ? 1 : G;
    // Recovers the refractive index: sqrtFo 0.2 gives 1.5, and with VH = 1 the lines below give F
    // = 0.04, its square again. sqrtFo must stay below 1, where the divisor reaches 0.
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
    // A direction along N has no projection to normalise; 1e20 marks it instead of dividing by a
    // length near 0.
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
    // Two marked vectors are caught here because 1e20 * 1e20 overflows a float to infinity. With a
    // direction exactly along N, beta is 0, so k, q and tan(tb) are 0 and cancel the huge but
    // finite cd; an infinity times 0 would give NaN.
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
    // Just under pi/2. The float nearest to pi/2 lies slightly above it, where tan is huge and
    // negative, so both tangent arguments are capped here.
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

/* The half-vector models: the pair's sums and squares in double, as brdf/half_vector.h. */
struct refHalf {
    // Cosines of the light and view directions, then the squared horizontal part, vertical part
    // and whole length of the unnormalised half vector.
    double cl, cv, hxy2, hz2, hh;
};

static inline struct refHalf refHalfOf(refDir in, refDir out) {
    struct refHalf g;
    const double hx = (double)in.x - out.x, hy = (double)in.y - out.y, hz = (double)in.z - out.z;
    g.cl = in.z;
    g.cv = -(double)out.z;
    g.hxy2 = hx * hx + hy * hy;
    g.hz2 = hz * hz;
    g.hh = g.hxy2 + g.hz2;
    return g;
}

// The GGX distribution multiplied through by hh squared, which spares normalising the half vector.
// With it on the normal hxy2 is 0 and the result is 1 / (pi * a2).
static inline double refGgxD(double a2, struct refHalf g) {
    const double q = a2 * g.hz2 + g.hxy2;
    return a2 * g.hh * g.hh / (3.141592653589793 * q * q);
}

static inline double refCosPower(double n, struct refHalf g) {
    const double s2 = g.hxy2 / g.hh;
    // The logarithm of the squared cosine, hence the 0.5 below. Near the normal that square is
    // close to 1, and log1p of the small sine term keeps digits that log would lose.
    const double lc2 = s2 < 0.5 ? log1p(-s2) : log(g.hz2 / g.hh);
    return n == 0 ? 1.0 : exp(0.5 * n * lc2);
}

static inline double refSchlick(double c) {
    const double m = 1 - c;
    return m * m * m * m * m;
}

REF_FUNC float refGgx(float Kd, float F0, float alpha, refDir in, refDir out, refDir) {
    const struct refHalf g = refHalfOf(in, out);
    // Written as a negation so that a NaN cosine is rejected too; past it, the divisions by both
    // cosines are defined.
    if (!(g.cl > 0 && g.cv > 0)) return 0;
    const double a2 = (double)alpha * alpha;
    const double xl = a2 * ((double)in.x * in.x + (double)in.y * in.y) / (g.cl * g.cl);
    const double xv = a2 * ((double)out.x * out.x + (double)out.y * out.y) / (g.cv * g.cv);
    // Each x / (1 + sqrt(1 + x)) equals sqrt(1 + x) - 1 without the subtraction, which would
    // cancel for small x.
    const double G2 = 1 / (1 + 0.5 * xl / (1 + sqrt(1 + xl)) + 0.5 * xv / (1 + sqrt(1 + xv)));
    // For unit directions the sum of light and view has length 2 cos of half the angle between
    // them, so half of it is the Fresnel cosine. Coinciding directions give hh = 4, cosine 1 and F
    // = F0.
    const double F = F0 + (1 - (double)F0) * refSchlick(0.5 * sqrt(g.hh));
    return (float)(Kd / 3.141592653589793 + F * refGgxD(a2, g) * G2 / (4 * g.cl * g.cv));
}

REF_FUNC float refBlinnPhong(float Kd, float Ks, float n, refDir in, refDir out, refDir) {
    const struct refHalf g = refHalfOf(in, out);
    if (!(g.cl > 0 && g.cv > 0)) return 0;
    return (float)(Kd / 3.141592653589793 +
                   Ks * ((double)n + 8) / (8 * 3.141592653589793) * refCosPower(n, g));
}

REF_FUNC float refWard(float Kd, float Ks, float alpha, refDir in, refDir out, refDir) {
    const struct refHalf g = refHalfOf(in, out);
    if (!(g.cl > 0 && g.cv > 0)) return 0;
    const double a2 = (double)alpha * alpha;
    // The exponent is minus the squared tangent of the half vector's angle over a2; its length
    // cancels there, so no square root is needed.
    return (float)(Kd / 3.141592653589793 + Ks / (3.141592653589793 * a2) * g.hh / (g.hz2 * g.hz2) *
                                                exp(-g.hxy2 / (a2 * g.hz2)));
}

static inline double refAsDiffuse(double x) {
    const double y = 0.5 * x;
    // 1 - (1 - y)^5 expanded in powers of y, which avoids subtracting nearly equal numbers at
    // grazing angles. x = 1 gives 1 - 1/32 = 0.96875.
    return y * (5 + y * (-10 + y * (10 + y * (-5 + y))));
}

REF_FUNC float refAshikhminShirley(float Rd, float Rs, float n, refDir in, refDir out, refDir) {
    const struct refHalf g = refHalfOf(in, out);
    if (!(g.cl > 0 && g.cv > 0)) return 0;
    const double cd = 0.5 * sqrt(g.hh);
    const double F = Rs + (1 - (double)Rs) * refSchlick(cd);
    const double specularTerm = ((double)n + 1) / (8 * 3.141592653589793) * refCosPower(n, g) /
                                (cd * (g.cl > g.cv ? g.cl : g.cv)) * F;
    const double diff = 28 * (double)Rd / (23 * 3.141592653589793) * (1 - (double)Rs) *
                        refAsDiffuse(g.cl) * refAsDiffuse(g.cv);
    return (float)(specularTerm + diff);
}

static inline double refMix(double a, double b, double t) {
    return a + (b - a) * t;
}

static inline double refSmithG(double c, double a) {
    const double a2 = a * a;
    // This is the Smith term already divided by 2c, so the product of two of them carries the 1 /
    // (4 * cl * cv) that refGgx writes out.
    return 1 / (c + sqrt(a2 + c * c - a2 * c * c));
}

/* p: base, metallic, roughness, specular, sheen, clearcoat, gloss, subsurface. */
REF_FUNC float refPrincipled(const float* p, refDir in, refDir out, refDir) {
    const struct refHalf g = refHalfOf(in, out);
    if (!(g.cl > 0 && g.cv > 0)) return 0;
    const double r = p[2], cd = 0.5 * sqrt(g.hh);
    const double FL = refSchlick(g.cl), FV = refSchlick(g.cv), FH = refSchlick(cd);
    const double Fd90 = 0.5 + 2 * r * cd * cd;
    const double Fd = (1 + (Fd90 - 1) * FL) * (1 + (Fd90 - 1) * FV);
    const double Fss90 = r * cd * cd;
    const double Fss = (1 + (Fss90 - 1) * FL) * (1 + (Fss90 - 1) * FV);
    const double ss = 1.25 * (Fss * (1 / (g.cl + g.cv) - 0.5) + 0.5);
    // The floor keeps the distribution finite when roughness is 0.
    const double a = r * r > 0.001 ? r * r : 0.001;
    const double Ds = refGgxD(a * a, g);
    // Specular 0.5 gives 0.04 head on; metallic moves that toward the base colour and FH moves the
    // result toward 1 at grazing.
    const double Fs = refMix(refMix(0.08 * p[3], p[0], p[1]), 1, FH);
    const double ag = (0.5 + r / 2) * (0.5 + r / 2);
    const double Gs = refSmithG(g.cl, ag) * refSmithG(g.cv, ag);
    const double ac = refMix(0.1, 0.001, p[6]), ac2 = ac * ac;
    // ac2 is below 1 for gloss in [0, 1], so ac2 - 1 and log(ac2) are both negative and the
    // quotient is positive.
    const double Dr = (ac2 - 1) * g.hh / (3.141592653589793 * log(ac2) * (ac2 * g.hz2 + g.hxy2));
    const double Fr = refMix(0.04, 1, FH);
    const double Gr = refSmithG(g.cl, 0.25) * refSmithG(g.cv, 0.25);
    const double diffuse =
        (p[0] / 3.141592653589793 * refMix(Fd, ss, p[7]) + p[4] * FH) * (1 - (double)p[1]);
    return (float)(diffuse + Gs * Fs * Ds + 0.25 * p[5] * Gr * Fr * Dr);
}

#endif
