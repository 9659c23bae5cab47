// The built-in models' formulas for fitting, written once over a number type: double for values,
// Ceres's dual numbers (Jets) for values with their derivatives.

#include "analysis/fit_formula.h"

#include <ceres/jet.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>

#include "brdf/registry.h"

namespace {

constexpr double pi = 3.141592653589793;
const pVect surfaceNormalZ(0, 0, 1);

// The unit projection of d on the surface, or the marker (1e20, 1e20, 1e20) near the normal,
// in Oren-Nayar's float operations.
pVect projectedOnSurface(const pVect& d) {
    pVect p = d - surfaceNormalZ * d.z;
    const float len = p.norm();
    if (double(len) <= 1e-6)
        p = 1e20f;
    else
        p /= len;
    return p;
}

// fitGeometryOf, defined ahead of the block loops that inline it.
inline fitGeometry geometryAt(const fitBin& bin, bool azimuth = false) {
    fitGeometry g;
    const double lx = bin.in.x, ly = bin.in.y, lz = bin.in.z;
    const double vx = -double(bin.out.x), vy = -double(bin.out.y), vz = -double(bin.out.z);
    g.cosL = float(lz);
    g.cosV = float(vz);
    const double hx = lx + vx, hy = ly + vy, hz = lz + vz;
    g.hx2 = float(hx * hx);
    g.hy2 = float(hy * hy);
    g.hz2 = float(hz * hz);
    g.hh = float(hx * hx + hy * hy + hz * hz);
    g.lx2 = float(lx * lx);
    g.ly2 = float(ly * ly);
    g.vx2 = float(vx * vx);
    g.vy2 = float(vy * vy);
    // The mirror of v about the normal, (-v_x, -v_y, v_z), against l.
    g.cosR = float(vz * lz - vx * lx - vy * ly);
    g.sqrtW = float(std::sqrt(double(bin.weight)));
    if (azimuth) {
        const pVect V(-bin.out.x, -bin.out.y, -bin.out.z);
        const pVect PV = projectedOnSurface(V), PL = projectedOnSurface(bin.in);
        g.cosDPhi = PV.x >= 1e20f && PL.x >= 1e20f ? 1e20f : PL * PV;
    }
    return g;
}

// A bin's geometry in double, as the formulas read it.
struct geometry {
    double cosL, cosV, hx2, hy2, hz2, hh, lx2, ly2, vx2, vy2, cosR;
    float cosDPhi;
    explicit geometry(const fitGeometry& g)
        : cosL(g.cosL),
          cosV(g.cosV),
          hx2(g.hx2),
          hy2(g.hy2),
          hz2(g.hz2),
          hh(g.hh),
          lx2(g.lx2),
          ly2(g.ly2),
          vx2(g.vx2),
          vy2(g.vy2),
          cosR(g.cosR),
          cosDPhi(g.cosDPhi) {}
};

double valueOf(double x) {
    return x;
}
template <int N>
double valueOf(const ceres::Jet<double, N>& x) {
    return x.a;
}

template <class T>
T lesser(const T& a, const T& b) {
    return valueOf(a) <= valueOf(b) ? a : b;
}
template <class T>
T greater(const T& a, const T& b) {
    return valueOf(a) >= valueOf(b) ? a : b;
}

// Heitz's Lambda from (alpha_u^2 w_x^2 + alpha_v^2 w_y^2) and w's cosine, as -1 + sqrt(1 + x)
// = x / (1 + sqrt(1 + x)), which does not cancel for small x.
template <class T>
[[gnu::always_inline]] inline T smithLambda(const T& weighted, double cos) {
    using std::sqrt;
    const T x = weighted / (cos * cos);
    return 0.5 * x / (1.0 + sqrt(1.0 + x));
}

// Schlick's (1 - cos_d)^5, cos_d = |H| / 2 (the mean of l.h and v.h, brdf/half_vector.h).
double schlickWeight(const geometry& g) {
    const double m = 1 - 0.5 * std::sqrt(g.hh), m2 = m * m;
    return m2 * m2 * m;
}

// Each model's fr is inlined in its block loop (formulaOf::values), where what it computes of the
// parameters alone is then worked out once a block: the compiler left the dual numbers' larger
// ones as calls once a bin.

struct lambert {
    static constexpr int params = 1;  // Kd
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry&, const T* p) {
        return p[0] / pi;
    }
};

struct phong {
    static constexpr int params = 3;  // Kd, Ks, n
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        using std::pow;
        const T diffuse = p[0] / pi;
        // cos_r cut to 0 below 1e-6, and 0^0 = 1.
        if (g.cosR < 1e-6) return valueOf(p[2]) == 0 ? diffuse + p[1] / pi : diffuse;
        return diffuse + (p[2] + 2.0) * p[1] / (2 * pi) * pow(g.cosR, p[2]);
    }
};

struct blinnPhong {
    static constexpr int params = 3;  // Kd, Ks, n
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        using std::exp;
        if (!(g.cosL > 0 && g.cosV > 0)) return T(0.0);
        // cos_h^n as exp(n log cos_h), log cos_h^2 from sin_h^2 near the normal.
        const double sin2 = (g.hx2 + g.hy2) / g.hh;
        const double logCos2 = sin2 < 0.5 ? std::log1p(-sin2) : std::log(g.hz2 / g.hh);
        const T power = valueOf(p[2]) == 0 ? T(1.0) : exp(0.5 * p[2] * logCos2);
        return p[0] / pi + p[1] * (p[2] + 8.0) / (8 * pi) * power;
    }
};

struct cookTorrance {
    static constexpr int params = 3;  // Kd, Fo, m
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        using std::exp;
        using std::sqrt;
        const T diffuse = p[0] / pi;
        if (g.cosL == 0 || g.cosV == 0) return diffuse;
        const double c2 = g.hz2 / g.hh, c = std::sqrt(c2), tan2 = (g.hx2 + g.hy2) / g.hz2;
        const T& m = p[2];
        const T D = exp(-tan2 / (m * m)) / (pi * m * m * c2 * c2);
        const double k = 0.5 * std::sqrt(g.hh);  // V.H
        const double G = std::min(1.0, std::min(2 * c * g.cosL / k, 2 * c * g.cosV / k));
        // F is 0 at Fo = 0 but rises toward grazing l.h as sqrt(Fo) there, which has no
        // derivative at 0: there the slope is the secant to Fo = 1e-5, as a forward difference.
        const T F = valueOf(p[1]) > 0 ? fresnel(sqrt(p[1]), k)
                                      : p[1] * (fresnel(std::sqrt(1e-5), k) / 1e-5);
        return diffuse + F * D * G / (4 * g.cosL * g.cosV);
    }

    // The unpolarised dielectric's reflectance at l.h = k, of index (1 + s) / (1 - s).
    template <class T>
    static T fresnel(const T& s, double k) {
        const T eta = (1.0 + s) / (1.0 - s);
        return fresnelOfSquare(eta * eta, k);
    }
    // The same from the index's square, which a block of bins shares.
    template <class T>
    static T fresnelOfSquare(const T& eta2, double k) {
        using std::sqrt;
        const T gg = sqrt(eta2 + k * k - 1.0);
        const T gmk = gg - k, gpk = gg + k;
        const T a = k * gpk - 1.0, b = k * gmk + 1.0;
        return 0.5 * (gmk * gmk) / (gpk * gpk) * (1.0 + (a * a) / (b * b));
    }
};

struct ggx {
    static constexpr int params = 4;  // Kd, F0, alpha_u, alpha_v
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        if (!(g.cosL > 0 && g.cosV > 0)) return T(0.0);
        const T &au = p[2], &av = p[3];
        const T q = au * av * g.hz2 + g.hx2 * (av / au) + g.hy2 * (au / av);
        const T D = au * av * g.hh * g.hh / (pi * q * q);
        const T lambdaL = smithLambda(au * au * g.lx2 + av * av * g.ly2, g.cosL);
        const T lambdaV = smithLambda(au * au * g.vx2 + av * av * g.vy2, g.cosV);
        const T G2 = 1.0 / (1.0 + lambdaL + lambdaV);
        const T F = p[1] + (1.0 - p[1]) * schlickWeight(g);
        return p[0] / pi + F * D * G2 / (4 * g.cosL * g.cosV);
    }
};

struct ward {
    static constexpr int params = 4;  // Kd, Ks, alpha_x, alpha_y
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        using std::exp;
        if (!(g.cosL > 0 && g.cosV > 0)) return T(0.0);
        const T &ax = p[2], &ay = p[3];
        const T e = (g.hx2 / (ax * ax) + g.hy2 / (ay * ay)) / g.hz2;
        return p[0] / pi + p[1] / (pi * ax * ay) * (g.hh / (g.hz2 * g.hz2)) * exp(-e);
    }
};

struct ashikhminShirley {
    static constexpr int params = 4;  // Rd, Rs, nu, nv
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        using std::exp;
        using std::sqrt;
        if (!(g.cosL > 0 && g.cosV > 0)) return T(0.0);
        const T &rd = p[0], &rs = p[1], &nu = p[2], &nv = p[3];
        const double hxy2 = g.hx2 + g.hy2, cosD = 0.5 * std::sqrt(g.hh);
        const T fresnel = rs + (1.0 - rs) * schlickWeight(g);
        // The exponent along H's azimuth, and cos_h^e as exp(e log cos_h) (blinnPhong's).
        const T e = hxy2 > 0 ? (nu * g.hx2 + nv * g.hy2) / hxy2 : nu;
        const double sin2 = hxy2 / g.hh;
        const double logCos2 = sin2 < 0.5 ? std::log1p(-sin2) : std::log(g.hz2 / g.hh);
        const T power = valueOf(e) == 0 ? T(1.0) : exp(0.5 * e * logCos2);
        const T norm = sqrt((nu + 1.0) * (nv + 1.0));
        const T specular = norm / (8 * pi) * power / (cosD * std::max(g.cosL, g.cosV)) * fresnel;
        const T diffuse =
            28.0 * rd / (23 * pi) * (1.0 - rs) * diffuseFactor(g.cosL) * diffuseFactor(g.cosV);
        return specular + diffuse;
    }
    // 1 - (1 - x / 2)^5, expanded.
    static double diffuseFactor(double x) {
        const double y = 0.5 * x;
        return y * (5 + y * (-10 + y * (10 + y * (-5 + y))));
    }
};

struct orenNayar {
    static constexpr int params = 2;  // Kd, sigma
    static constexpr bool azimuth = true;
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        const T &kd = p[0], &sigma = p[1];
        // The angles as the model's float code has them: acos in double of the float cosines,
        // rounded to float, and tan held just inside the horizon.
        const float thetaR = float(std::acos(g.cosV)), thetaI = float(std::acos(g.cosL));
        const float alpha = std::max(thetaR, thetaI), beta = std::min(thetaR, thetaI);
        const double cosDPhi = g.cosDPhi;
        const T s = sigma * sigma;
        const T C1 = (s * -0.5) / (s + double(0.33f)) + 1.0;
        const T A = double(0.45f) * s / (s + double(0.09f));
        const double k = float((2 * double(beta)) / pi);
        const double sinAlpha = std::sin(double(alpha));
        const T C2 = cosDPhi > 0 ? A * sinAlpha : A * (sinAlpha - double(float(k * k) * float(k)));
        const double q = float(((double(beta) * 4) * alpha) / (pi * pi));
        const T C3 = (0.125 * s / (s + double(0.09f))) * (q * q);
        const T c2Term = C2 * cosDPhi;
        const T c3Term = (1 - std::fabs(cosDPhi)) * C3;
        const float halfSum = (alpha + beta) / 2;
        const T direct = kd / pi * (C1 + c2Term * tanInside(beta) + c3Term * tanInside(halfSum));
        const T kd2 = kd * kd * double(0.17f);
        const double inter = 1 - (cosDPhi * k) * k;
        const T L2 = kd2 / pi * s / (s + double(0.13f)) * inter;
        // Never negative, as the model.
        const T sum = direct + L2;
        return valueOf(sum) > 0 ? sum : T(0.0);
    }
    // The largest float below pi/2 holds tan's argument inside the horizon (the model's).
    static double tanInside(float angle) { return std::tan(double(std::min(angle, 1.57079625f))); }
};

struct principled {
    static constexpr int params = 9;
    // base, metallic, roughness, specular, sheen, clearcoat, gloss, subsurface, anisotropic
    template <class T>
    [[gnu::always_inline]] static T fr(const geometry& g, const T* p) {
        using std::log;
        using std::sqrt;
        if (!(g.cosL > 0 && g.cosV > 0)) return T(0.0);
        const T &base = p[0], &metallic = p[1], &r = p[2], &specular = p[3], &sheen = p[4];
        const T &clearcoat = p[5], &gloss = p[6], &subsurface = p[7], &anisotropic = p[8];
        const double hxy2 = g.hx2 + g.hy2;
        const double cosD = 0.5 * std::sqrt(g.hh);
        const double FL = schlick(g.cosL), FV = schlick(g.cosV), FH = schlick(cosD);

        const T Fd90 = 0.5 + 2.0 * r * (cosD * cosD);
        const T Fd = (1.0 + (Fd90 - 1.0) * FL) * (1.0 + (Fd90 - 1.0) * FV);
        const T Fss90 = r * (cosD * cosD);
        const T Fss = (1.0 + (Fss90 - 1.0) * FL) * (1.0 + (Fss90 - 1.0) * FV);
        const T ss = 1.25 * (Fss * (1 / (g.cosL + g.cosV) - 0.5) + 0.5);

        const T ag = (0.5 + r / 2.0) * (0.5 + r / 2.0);
        T Ds, Gs;
        if (valueOf(anisotropic) == 0) {
            const T a = greater(T(0.001), r * r), a2 = a * a;
            const T q = a2 * g.hz2 + hxy2;
            Ds = a2 * (g.hh * g.hh) / (pi * q * q);
            Gs = smithG(g.cosL, ag) * smithG(g.cosV, ag);
        } else {
            const T aspect = sqrt(1.0 - 0.9 * anisotropic);
            const T ax = greater(T(0.001), r * r / aspect), ay = greater(T(0.001), r * r * aspect);
            const T q = g.hx2 / (ax * ax) + g.hy2 / (ay * ay) + g.hz2;
            Ds = (g.hh * g.hh) / (pi * ax * ay * q * q);
            const T gx = ag / aspect, gy = ag * aspect;
            Gs = smithG(g.lx2, g.ly2, g.cosL, gx, gy) * smithG(g.vx2, g.vy2, g.cosV, gx, gy);
        }
        const T Fs = mix(mix(0.08 * specular, base, metallic), T(1.0), FH);

        const T ac = mix(T(0.1), T(0.001), gloss), ac2 = ac * ac;
        const T Dr = (ac2 - 1.0) * g.hh / (pi * log(ac2) * (ac2 * g.hz2 + hxy2));
        const double Fr = 0.04 + (1 - 0.04) * FH;
        const double Gr = smithG(g.cosL, 0.25) * smithG(g.cosV, 0.25);

        const T diffuse = (base / pi * mix(Fd, ss, subsurface) + sheen * FH) * (1.0 - metallic);
        return diffuse + Gs * Fs * Ds + 0.25 * clearcoat * Gr * Fr * Dr;
    }
    template <class T, class U>
    static T mix(const T& a, const T& b, const U& t) {
        return a + (b - a) * t;
    }
    static double schlick(double c) {
        const double m = 1 - c, m2 = m * m;
        return m2 * m2 * m;
    }
    template <class T>
    static T smithG(double c, const T& a) {
        using std::sqrt;
        const T a2 = a * a;
        return 1.0 / (c + sqrt(a2 + c * c - a2 * (c * c)));
    }
    // From the squares of w's tangential components.
    template <class T>
    static T smithG(double wx2, double wy2, double c, const T& ax, const T& ay) {
        using std::sqrt;
        return 1.0 / (c + sqrt(wx2 * (ax * ax) + wy2 * (ay * ay) + c * c));
    }
};

// Whether M reads the azimuth between l and v.
template <class M, class = void>
struct readsAzimuthOf {
    static constexpr bool value = false;
};
template <class M>
struct readsAzimuthOf<M, decltype(void(M::azimuth))> {
    static constexpr bool value = M::azimuth;
};

template <class M>
class formulaOf : public fitFormula {
  public:
    using jet = ceres::Jet<double, M::params>;
    bool readsAzimuth() const override { return readsAzimuthOf<M>::value; }
    double value(const fitGeometry& g, const double* p) const override {
        return M::fr(geometry(g), p);
    }
    double value(const fitGeometry& bin, const double* p, double* dfdp) const override {
        jet q[M::params];
        for (int i = 0; i < M::params; ++i) q[i] = jet(p[i], i);
        return valueOf(geometry(bin), q, dfdp);
    }
    void values(const fitBin* bins, std::size_t stride, std::size_t count, const double* p,
                double* f, double* dfdp) const override {
        constexpr bool azimuth = readsAzimuthOf<M>::value;
        // The parameters held here, where no store to f or dfdp can change them.
        double q[M::params];
        std::copy(p, p + M::params, q);
        if (!dfdp) {
            for (std::size_t k = 0; k < count; ++k)
                f[k] = M::fr(geometry(geometryAt(bins[k * stride], azimuth)), q);
            return;
        }
        jet dual[M::params];
        for (int i = 0; i < M::params; ++i) dual[i] = jet(q[i], i);
        for (std::size_t k = 0; k < count; ++k)
            f[k] = valueOf(geometry(geometryAt(bins[k * stride], azimuth)), dual,
                           dfdp + k * fitFormulaMaxParams);
    }

  private:
    [[gnu::always_inline]] static double valueOf(const geometry& g, const jet* q, double* dfdp) {
        const jet f = M::fr(g, q);
        for (int i = 0; i < M::params; ++i) dfdp[i] = f.v[i];
        return f.a;
    }
};

// Cook-Torrance's derivatives by hand, the fit's most used model: Kd's is 1 / pi, m's is D's
// own, d D / d m = D (2 tan^2 / m^3 - 2 / m), and only the Fresnel term's goes through a dual
// number, of the one variable sqrt(Fo). The same values as the dual numbers of every
// parameter at a fraction of their cost.
//
// What it reads of the parameters alone, worked out once for a block of bins: the same
// operations on the same values as once a bin, so the same bits.
struct cookTorranceParams {
    using dual = ceres::Jet<double, 1>;
    double diffuse, m, m2, piM2, m3, twoByM;
    bool fresnel;        // Fo > 0
    double twoRoot;      // 2 sqrt(Fo)
    dual eta2;           // the index's square, with its derivative in sqrt(Fo)
    double eta2AtFloor;  // the same at Fo = 1e-5, for the secant at Fo = 0
    explicit cookTorranceParams(const double* p)
        : diffuse(p[0] / pi), m(p[2]), m2(m * m), piM2(pi * m2), m3(m2 * m), twoByM(2 / m) {
        fresnel = p[1] > 0;
        const double root = fresnel ? std::sqrt(p[1]) : 0;
        twoRoot = 2 * root;
        const dual s(root, 0);
        const dual eta = (1.0 + s) / (1.0 - s);
        eta2 = eta * eta;
        const double floor = std::sqrt(1e-5), etaFloor = (1 + floor) / (1 - floor);
        eta2AtFloor = etaFloor * etaFloor;
    }

#ifdef __SSE2__
    // value at two bins, f[0] and f[1], their derivatives dfdp and dfdp + fitFormulaMaxParams.
    void values2(const geometry& g0, const geometry& g1, double* f, double* dfdp) const;
#endif

    double value(const geometry& g, double* dfdp) const {
        dfdp[0] = 1 / pi;
        dfdp[1] = dfdp[2] = 0;
        if (g.cosL == 0 || g.cosV == 0) return diffuse;
        const double c2 = g.hz2 / g.hh, c = std::sqrt(c2), tan2 = (g.hx2 + g.hy2) / g.hz2;
        const double D = std::exp(-tan2 / m2) / (piM2 * c2 * c2);
        const double dDdm = D * (2 * tan2 / m3 - twoByM);
        const double k = 0.5 * std::sqrt(g.hh);
        const double G = std::min(1.0, std::min(2 * c * g.cosL / k, 2 * c * g.cosV / k));
        const double S = G / (4 * g.cosL * g.cosV);
        double F, dFdFo;
        if (fresnel) {
            const dual f = cookTorrance::fresnelOfSquare(eta2, k);
            F = f.a;
            dFdFo = f.v[0] / twoRoot;
        } else {
            F = 0;
            dFdFo = cookTorrance::fresnelOfSquare(eta2AtFloor, k) / 1e-5;
        }
        dfdp[1] = dFdFo * D * S;
        dfdp[2] = F * dDdm * S;
        return diffuse + F * D * S;
    }
};

#ifdef __SSE2__
// value for two bins at once, in the two lanes of SSE2's registers: the divisions and square
// roots, most of a bin's time, then go two at a time. Each lane runs value's operations in its
// order, and the dual number's as Ceres's Jet forms them (x / y as x * (1 / y), sqrt's
// derivative through 1 / (2 sqrt)), all of them rounded as IEEE 754 has them, so the same bits;
// std::min(a, b) is _mm_min_pd(b, a), NaN and all. A lane on the horizon takes value's own.
void cookTorranceParams::values2(const geometry& g0, const geometry& g1, double* f,
                                 double* dfdp) const {
    auto two = [](double a, double b) { return _mm_set_pd(b, a); };
    auto all = [](double a) { return _mm_set1_pd(a); };
    const __m128d one = all(1.0), cl = two(g0.cosL, g1.cosL), cv = two(g0.cosV, g1.cosV);
    const __m128d hz2 = two(g0.hz2, g1.hz2), hh = two(g0.hh, g1.hh);
    const __m128d c2 = _mm_div_pd(hz2, hh), c = _mm_sqrt_pd(c2);
    const __m128d tan2 = _mm_div_pd(two(g0.hx2 + g0.hy2, g1.hx2 + g1.hy2), hz2);
    double e[2];
    _mm_storeu_pd(e, _mm_div_pd(_mm_xor_pd(tan2, all(-0.0)), all(m2)));
    const __m128d D =
        _mm_div_pd(two(std::exp(e[0]), std::exp(e[1])), _mm_mul_pd(_mm_mul_pd(all(piM2), c2), c2));
    const __m128d dDdm =
        _mm_mul_pd(D, _mm_sub_pd(_mm_div_pd(_mm_mul_pd(all(2.0), tan2), all(m3)), all(twoByM)));
    const __m128d k = _mm_mul_pd(all(0.5), _mm_sqrt_pd(hh)), twoC = _mm_mul_pd(all(2.0), c);
    const __m128d toL = _mm_div_pd(_mm_mul_pd(twoC, cl), k);
    const __m128d toV = _mm_div_pd(_mm_mul_pd(twoC, cv), k);
    const __m128d G = _mm_min_pd(_mm_min_pd(toV, toL), one);
    const __m128d S = _mm_div_pd(G, _mm_mul_pd(_mm_mul_pd(all(4.0), cl), cv));
    const __m128d kk = _mm_mul_pd(k, k);
    __m128d F, dFdFo;
    if (fresnel) {
        // fresnelOfSquare of the dual number eta2: each value a, each derivative v.
        const __m128d ga = _mm_sqrt_pd(_mm_sub_pd(_mm_add_pd(all(eta2.a), kk), one));
        const __m128d gv = _mm_mul_pd(all(eta2.v[0]), _mm_div_pd(one, _mm_mul_pd(all(2.0), ga)));
        const __m128d gmk = _mm_sub_pd(ga, k), gpk = _mm_add_pd(ga, k);
        const __m128d a = _mm_sub_pd(_mm_mul_pd(gpk, k), one), av = _mm_mul_pd(gv, k);
        const __m128d b = _mm_add_pd(_mm_mul_pd(gmk, k), one), bv = av;
        auto square = [](__m128d x, __m128d xv, __m128d& v) {
            v = _mm_add_pd(_mm_mul_pd(x, xv), _mm_mul_pd(xv, x));
            return _mm_mul_pd(x, x);
        };
        auto ratio = [&](__m128d x, __m128d xv, __m128d y, __m128d yv, __m128d& v) {
            const __m128d inverse = _mm_div_pd(one, y), q = _mm_mul_pd(x, inverse);
            v = _mm_mul_pd(_mm_sub_pd(xv, _mm_mul_pd(q, yv)), inverse);
            return q;
        };
        __m128d nv, dv, aav, bbv, q1v, q2v;
        const __m128d n = square(gmk, gv, nv), d = square(gpk, gv, dv);
        const __m128d q1 = ratio(_mm_mul_pd(n, all(0.5)), _mm_mul_pd(nv, all(0.5)), d, dv, q1v);
        const __m128d aa = square(a, av, aav), bb = square(b, bv, bbv);
        const __m128d q2 = _mm_add_pd(ratio(aa, aav, bb, bbv, q2v), one);
        F = _mm_mul_pd(q1, q2);
        dFdFo = _mm_div_pd(_mm_add_pd(_mm_mul_pd(q1, q2v), _mm_mul_pd(q1v, q2)), all(twoRoot));
    } else {
        const __m128d gg = _mm_sqrt_pd(_mm_sub_pd(_mm_add_pd(all(eta2AtFloor), kk), one));
        const __m128d gmk = _mm_sub_pd(gg, k), gpk = _mm_add_pd(gg, k);
        const __m128d a = _mm_sub_pd(_mm_mul_pd(k, gpk), one);
        const __m128d b = _mm_add_pd(_mm_mul_pd(k, gmk), one);
        const __m128d q1 =
            _mm_div_pd(_mm_mul_pd(all(0.5), _mm_mul_pd(gmk, gmk)), _mm_mul_pd(gpk, gpk));
        const __m128d q2 = _mm_add_pd(one, _mm_div_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b)));
        F = _mm_setzero_pd();
        dFdFo = _mm_div_pd(_mm_mul_pd(q1, q2), all(1e-5));
    }
    double fr[2], dFo[2], dm[2];
    _mm_storeu_pd(fr, _mm_add_pd(all(diffuse), _mm_mul_pd(_mm_mul_pd(F, D), S)));
    _mm_storeu_pd(dFo, _mm_mul_pd(_mm_mul_pd(dFdFo, D), S));
    _mm_storeu_pd(dm, _mm_mul_pd(_mm_mul_pd(F, dDdm), S));
    const geometry* g[2] = {&g0, &g1};
    for (int l = 0; l < 2; ++l) {
        double* d = dfdp + l * fitFormulaMaxParams;
        if (g[l]->cosL == 0 || g[l]->cosV == 0) {
            f[l] = value(*g[l], d);
            continue;
        }
        d[0] = 1 / pi;
        d[1] = dFo[l];
        d[2] = dm[l];
        f[l] = fr[l];
    }
}
#endif

template <>
double formulaOf<cookTorrance>::value(const fitGeometry& bin, const double* p, double* dfdp) const {
    return cookTorranceParams(p).value(geometry(bin), dfdp);
}

template <>
void formulaOf<cookTorrance>::values(const fitBin* bins, std::size_t stride, std::size_t count,
                                     const double* p, double* f, double* dfdp) const {
    if (!dfdp) {
        double q[cookTorrance::params];
        std::copy(p, p + cookTorrance::params, q);
        for (std::size_t k = 0; k < count; ++k)
            f[k] = cookTorrance::fr(geometry(geometryAt(bins[k * stride])), q);
        return;
    }
    const cookTorranceParams at(p);
    std::size_t k = 0;
#ifdef __SSE2__
    for (; k + 2 <= count; k += 2)
        at.values2(geometry(geometryAt(bins[k * stride])),
                   geometry(geometryAt(bins[(k + 1) * stride])), f + k,
                   dfdp + k * fitFormulaMaxParams);
#endif
    for (; k < count; ++k)
        f[k] = at.value(geometry(geometryAt(bins[k * stride])), dfdp + k * fitFormulaMaxParams);
}

template <class M>
const fitFormula* formula() {
    static_assert(M::params <= int(fitFormulaMaxParams), "more parameters than a Jet holds");
    static const formulaOf<M> f;
    return &f;
}

}  // namespace

fitGeometry fitGeometryOf(const fitBin& bin, bool azimuth) {
    return geometryAt(bin, azimuth);
}

const fitFormula* fitFormulaOf(const modelParams* decl) {
    if (!decl) return nullptr;
    const offeredModel* m = findLibraryModel(decl->name);
    // A model file may take a built-in model's name as its label: only the library's own
    // declaration is its formula.
    if (!m || m->params != decl) return nullptr;
    if (decl->name == "lambert") return formula<lambert>();
    if (decl->name == "phong") return formula<phong>();
    if (decl->name == "blinn-phong") return formula<blinnPhong>();
    if (decl->name == "cook-torrance") return formula<cookTorrance>();
    if (decl->name == "ggx") return formula<ggx>();
    if (decl->name == "ward") return formula<ward>();
    if (decl->name == "ashikhmin-shirley") return formula<ashikhminShirley>();
    if (decl->name == "oren-nayar") return formula<orenNayar>();
    if (decl->name == "principled") return formula<principled>();
    return nullptr;
}
