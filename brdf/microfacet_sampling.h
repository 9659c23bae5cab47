#ifndef LOBESCOPE_BRDF_MICROFACET_SAMPLING_H
#define LOBESCOPE_BRDF_MICROFACET_SAMPLING_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>

#include "brdf/sampling.h"

// The lobes the analytic samplers of the built-in models are mixed from, and the mixture.
// Conventions of brdf/sampling.h: surface frame with +z the normal, wi toward the light, wo toward
// the viewer, densities in 1/sr over the whole sphere of wo.
//
// A half-vector lobe draws the unit half vector h in the upper hemisphere with a density p_h(h)
// and reflects wi about it, wo = 2 (wi.h) h - wi. Each wo comes from exactly one upper h, the
// normalised wi + wo with its sign turned up, and the Jacobian of the reflection is 1 / (4 |wo.h|)
// (Walter, Marschner, Li and Torrance 2007), so p(wo) = p_h(h) / (4 |wo.h|) over the whole sphere:
// an h more than 90 degrees from wi sends wo below the surface, and that draw is counted.
namespace sampling {

struct dir {
    double x, y, z;
};
inline dir dirOf(const double w[3]) {
    return {w[0], w[1], w[2]};
}
inline double dot(const dir& a, const dir& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline dir normalized(const dir& a) {
    const double k = 1 / std::sqrt(dot(a, a));
    return {a.x * k, a.y * k, a.z * k};
}

// The largest double below 1: a uniform number rescaled into a mixture's share of [0, 1) may
// round up to 1, which the lobes' inverse distributions do not take.
constexpr double belowOne = 0.99999999999999989;

// Two unit tangents completing the unit n to a right-handed frame, without a branch that breaks
// near any pole (Duff, Burgess, Christensen, Hery, Kensler, Liani and Villemin 2017, Building an
// orthonormal basis, revisited).
inline void tangentsOf(const dir& n, dir& t, dir& b) {
    const double s = std::copysign(1.0, n.z);
    const double a = -1 / (s + n.z);
    const double c = n.x * n.y * a;
    t = {1 + s * n.x * n.x * a, s * c, -s * n.x};
    b = {c, s + n.y * n.y * a, -n.y};
}

// The direction at angle theta (given by its cosine and sine) from the unit axis, at azimuth phi
// about it.
inline dir aboutAxis(const dir& axis, double cosT, double sinT, double phi) {
    dir t, b;
    tangentsOf(axis, t, b);
    const double x = sinT * std::cos(phi), y = sinT * std::sin(phi);
    return {x * t.x + y * b.x + cosT * axis.x, x * t.y + y * b.y + cosT * axis.y,
            x * t.z + y * b.z + cosT * axis.z};
}

inline dir reflected(const dir& wi, const dir& h) {
    const double c = 2 * dot(wi, h);
    return {c * h.x - wi.x, c * h.y - wi.y, c * h.z - wi.z};
}

// The upper half vector of a pair and its cosine to wi (= its cosine to wo), the sign kept: below
// 0 where wi lies more than 90 degrees from h. valid is false where wo = -wi (a set of no
// measure) leaves no half vector.
struct halfVector {
    dir h = {0, 0, 1};
    double cosD = 1;
    bool valid = false;
};

// The half vector of a drawn h: wi.h directly, accurate to its last bits however small.
inline halfVector drawnHalfVector(const dir& wi, const dir& h) {
    return {h, dot(wi, h), true};
}

// The half vector of a given pair. |wo.h| is |wi + wo| / 2, exactly for unit directions: near
// wo = -wi, where the density grows as 1 / |wo.h|, the dot product would take it from
// 1 + wi.wo, whose digits cancel.
inline halfVector halfVectorOf(const dir& wi, const dir& wo) {
    const dir s = {wi.x + wo.x, wi.y + wo.y, wi.z + wo.z};
    const double len2 = dot(s, s);
    if (!(len2 > 1e-300)) return {};
    const double len = std::sqrt(len2), k = std::copysign(1 / len, s.z);
    return {{s.x * k, s.y * k, s.z * k}, std::copysign(0.5 * len, s.z), true};
}

// cos^n of an angle from its sine squared and cosine: log1p(-sin^2) near the axis, where sin^2 is
// the accurate one, log(cos) away from it. cos^0 is 1 everywhere, the horizon included.
inline double cosPower(double n, double sin2, double cosT) {
    if (n == 0) return 1;
    if (!(cosT > 0)) return 0;
    const double logCos = sin2 < 0.5 ? 0.5 * std::log1p(-sin2) : std::log(cosT);
    return std::exp(n * logCos);
}

// ---- lobes ----
// A lobe has
//   dir draw(const dir& wi, double u1, double u2, halfVector& hv) const
//       a direction wo from u1, u2 in [0, 1); a half-vector lobe sets hv to the h it drew;
//   double density(const dir& wi, const dir& wo, const halfVector& hv) const
//       its density at wo over the whole sphere, given wo's upper half vector.

// Cosine-weighted about the normal: cos(theta_o) / pi above the surface.
struct cosineLobe {
    dir draw(const dir&, double u1, double u2, halfVector&) const {
        double w[3];
        cosineDirection(u1, u2, w);
        return {w[0], w[1], w[2]};
    }
    double density(const dir&, const dir& wo, const halfVector&) const {
        return wo.z > 0 ? wo.z * (1 / pi) : 0;
    }
};

// (n + 1) / (2 pi) cos^n(psi) about the mirror direction of wi, P = (-wi.x, -wi.y, wi.z), psi
// under 90 degrees: by cos(psi) = (1 - u1)^(1 / (n + 1)) and a uniform azimuth. Near the horizon
// part of it lies below the surface.
struct mirrorPowerLobe {
    double n;

    static dir mirrorOf(const dir& wi) { return {-wi.x, -wi.y, wi.z}; }
    dir draw(const dir& wi, double u1, double u2, halfVector&) const {
        const double logCos = std::log1p(-u1) / (n + 1);
        const double cosT = std::exp(logCos), sinT = std::sqrt(-std::expm1(2 * logCos));
        return aboutAxis(mirrorOf(wi), cosT, sinT, twoPi * u2);
    }
    // From the chord d = |wo - P|: cos(psi) = 1 - d^2 / 2 and sin^2 = d^2 (1 - d^2 / 4), which
    // keep their digits near the axis, where 1 - cos^2 would not.
    double density(const dir& wi, const dir& wo, const halfVector&) const {
        const dir p = mirrorOf(wi);
        const dir d = {wo.x - p.x, wo.y - p.y, wo.z - p.z};
        const double d2 = dot(d, d);
        const double cosT = 1 - 0.5 * d2;
        if (!(cosT > 0)) return 0;
        return (n + 1) / twoPi * cosPower(n, d2 * (1 - 0.25 * d2), cosT);
    }
};

// Half vectors with density (n + 1) / (2 pi) cos^n(theta_h) about the normal: cos(theta_h) =
// (1 - u1)^(1 / (n + 1)), uniform azimuth.
struct powerHalfLobe {
    double n;

    dir draw(const dir& wi, double u1, double u2, halfVector& hv) const {
        const double logCos = std::log1p(-u1) / (n + 1);
        const double cosT = std::exp(logCos), sinT = std::sqrt(-std::expm1(2 * logCos));
        const double phi = twoPi * u2;
        const dir h = {sinT * std::cos(phi), sinT * std::sin(phi), cosT};
        hv = drawnHalfVector(wi, h);
        return reflected(wi, h);
    }
    double density(const dir&, const dir&, const halfVector& hv) const {
        if (!hv.valid) return 0;
        const dir& h = hv.h;
        const double ph = (n + 1) / twoPi * cosPower(n, h.x * h.x + h.y * h.y, h.z);
        return ph / (4 * std::fabs(hv.cosD));
    }
};

// Ashikhmin and Shirley's half vectors (2000, An anisotropic Phong BRDF model, section 5):
//   p_h = sqrt((nu + 1) (nv + 1)) / (2 pi) cos^e(theta_h),  e = nu cos^2 phi_h + nv sin^2 phi_h,
// the azimuth by tan phi = sqrt((nu + 1) / (nv + 1)) tan(pi t / 2) in each quadrant (t uniform in
// it), then cos(theta_h) = (1 - u2)^(1 / (e + 1)).
struct anisotropicPowerHalfLobe {
    double nu, nv;

    dir draw(const dir& wi, double u1, double u2, halfVector& hv) const {
        const double s = 4 * u1;
        const int quadrant = s < 1 ? 0 : s < 2 ? 1 : s < 3 ? 2 : 3;
        double t = s - quadrant;
        // The second and fourth quadrants run the first backwards, so that the map is continuous.
        if (quadrant == 1 || quadrant == 3) t = 1 - t;
        const double a = 0.5 * pi * t;
        const double first =
            std::atan2(std::sqrt(nu + 1) * std::sin(a), std::sqrt(nv + 1) * std::cos(a));
        const double phi = quadrant == 0   ? first
                           : quadrant == 1 ? pi - first
                           : quadrant == 2 ? pi + first
                                           : twoPi - first;
        const double cp = std::cos(phi), sp = std::sin(phi);
        const double e = nu * cp * cp + nv * sp * sp;
        const double logCos = std::log1p(-u2) / (e + 1);
        const double cosT = std::exp(logCos), sinT = std::sqrt(-std::expm1(2 * logCos));
        const dir h = {sinT * cp, sinT * sp, cosT};
        hv = drawnHalfVector(wi, h);
        return reflected(wi, h);
    }
    double density(const dir&, const dir&, const halfVector& hv) const {
        if (!hv.valid) return 0;
        const dir& h = hv.h;
        const double x2 = h.x * h.x, y2 = h.y * h.y, sin2 = x2 + y2;
        // Along the normal cos_h^e is 1 whatever e.
        const double e = sin2 > 0 ? (nu * x2 + nv * y2) / sin2 : nu;
        const double ph = std::sqrt((nu + 1) * (nv + 1)) / twoPi * cosPower(e, sin2, h.z);
        return ph / (4 * std::fabs(hv.cosD));
    }
};

// Half vectors of Gaussian slopes, the density D(h) cos(theta_h) of Ward's distribution (and of
// Beckmann's, which is Ward's with alpha_x = alpha_y = m):
//   p_h = exp(-tan^2(theta_h) (cos^2 phi / ax^2 + sin^2 phi / ay^2)) / (pi ax ay cos^3 theta_h).
// Walter 2005 (Notes on the Ward BRDF) draws tan^2 theta_h = -log(u) / (cos^2 phi / ax^2 +
// sin^2 phi / ay^2) with tan phi = ay / ax tan(2 pi u'); that is the slope (ax cos, ay sin)(2 pi
// u') sqrt(-log u), drawn here as such, which keeps every quadrant without a case.
struct gaussianSlopeHalfLobe {
    double ax, ay;

    dir draw(const dir& wi, double u1, double u2, halfVector& hv) const {
        const double r = std::sqrt(-std::log1p(-u1));
        const double phi = twoPi * u2;
        const dir h = normalized({ax * r * std::cos(phi), ay * r * std::sin(phi), 1});
        hv = drawnHalfVector(wi, h);
        return reflected(wi, h);
    }
    double density(const dir&, const dir&, const halfVector& hv) const {
        const dir& h = hv.h;
        if (!hv.valid || !(h.z > 0)) return 0;
        const double z2 = h.z * h.z;
        const double e = (h.x * h.x / (ax * ax) + h.y * h.y / (ay * ay)) / z2;
        const double ph = std::exp(-e) / (pi * ax * ay * z2 * h.z);
        return ph / (4 * std::fabs(hv.cosD));
    }
};

// Half vectors of the GTR1 distribution times cos(theta_h) (Burley 2012, Physically-based
// shading at Disney, appendix B):
//   p_h = (a^2 - 1) / (pi log(a^2) (1 + (a^2 - 1) cos^2 theta_h)) cos theta_h,
// whose cos^2 theta_h = (1 - a^(2 v)) / (1 - a^2) for v uniform. With v = 1 - u1 both cos^2 and
// sin^2 = a^2 (a^(-2 u1) - 1) / (1 - a^2) come from expm1, accurate at either end.
struct gtr1HalfLobe {
    double a;

    dir draw(const dir& wi, double u1, double u2, halfVector& hv) const {
        const double logA = std::log(a), k = 1 / (1 - a * a);
        const double cos2 = -std::expm1(2 * (1 - u1) * logA) * k;
        const double sin2 = a * a * std::expm1(-2 * u1 * logA) * k;
        const double sinT = std::sqrt(sin2), phi = twoPi * u2;
        const dir h = {sinT * std::cos(phi), sinT * std::sin(phi), std::sqrt(cos2)};
        hv = drawnHalfVector(wi, h);
        return reflected(wi, h);
    }
    double density(const dir&, const dir&, const halfVector& hv) const {
        if (!hv.valid) return 0;
        const dir& h = hv.h;
        const double a2 = a * a, sin2 = h.x * h.x + h.y * h.y;
        const double ph = (a2 - 1) * h.z / (pi * std::log(a2) * (sin2 + a2 * h.z * h.z));
        return ph / (4 * std::fabs(hv.cosD));
    }
};

// The visible normals of the anisotropic GGX distribution for wi (Heitz 2018, Sampling the GGX
// distribution of visible normals, JCGT 7(4)): wi is stretched to the roughness-1 configuration,
// a point of the disk is drawn on the projected hemisphere seen from it, and the normal there is
// stretched back. Its density is D_wi(h) = G1(wi) max(0, wi.h) D(h) / wi.z, so over wo
//   p(wo) = D_wi(h) / (4 wi.h) = G1(wi) D(h) / (4 wi.z)  where wi.h > 0, else 0,
// with D(h) = 1 / (pi ax ay (h_x^2 / ax^2 + h_y^2 / ay^2 + h_z^2)^2) and Smith's
// G1 = 1 / (1 + L(wi)), L = (-1 + sqrt(1 + (ax^2 wi_x^2 + ay^2 wi_y^2) / wi_z^2)) / 2, so that
// 4 wi.z (1 + L) = 2 (wi.z + sqrt(wi_z^2 + ax^2 wi_x^2 + ay^2 wi_y^2)). wi must be above the
// surface (its mixture gives it no share otherwise).
struct ggxVisibleLobe {
    double ax, ay;
    double ax2 = ax * ax, ay2 = ay * ay, invAx2 = 1 / ax2, invAy2 = 1 / ay2;

    dir draw(const dir& wi, double u1, double u2, halfVector& hv) const {
        const dir v = normalized({ax * wi.x, ay * wi.y, wi.z});
        const double len2 = v.x * v.x + v.y * v.y;
        dir t1 = {1, 0, 0};
        if (len2 > 0) {
            const double k = 1 / std::sqrt(len2);
            t1 = {-v.y * k, v.x * k, 0};
        }
        const dir t2 = {v.y * t1.z - v.z * t1.y, v.z * t1.x - v.x * t1.z, v.x * t1.y - v.y * t1.x};
        const double r = std::sqrt(u1), phi = twoPi * u2;
        const double p1 = r * std::cos(phi);
        const double s = 0.5 * (1 + v.z);
        const double p2 = (1 - s) * std::sqrt(std::max(0.0, 1 - p1 * p1)) + s * r * std::sin(phi);
        const double pz = std::sqrt(std::max(0.0, 1 - p1 * p1 - p2 * p2));
        const dir n = {p1 * t1.x + p2 * t2.x + pz * v.x, p1 * t1.y + p2 * t2.y + pz * v.y,
                       p1 * t1.z + p2 * t2.z + pz * v.z};
        const dir h = normalized({ax * n.x, ay * n.y, std::max(0.0, n.z)});
        hv = drawnHalfVector(wi, h);
        return reflected(wi, h);
    }
    double density(const dir& wi, const dir&, const halfVector& hv) const {
        if (!hv.valid || !(wi.z > 0) || !(hv.cosD > 0)) return 0;
        const dir& h = hv.h;
        const double masked =
            2 * (wi.z + std::sqrt(wi.z * wi.z + ax2 * wi.x * wi.x + ay2 * wi.y * wi.y));
        const double q = h.x * h.x * invAx2 + h.y * h.y * invAy2 + h.z * h.z;
        return 1 / (pi * ax * ay * q * q * masked);
    }
};

// ---- the mixture ----

// Lobes drawn with probabilities that may depend on wi: shares(wi, w) writes one non-negative
// weight a lobe, in the order of the lobes. The first lobe stands in when every weight is 0. The
// density is the weighted sum of the lobes' densities, the exact density of the draws: a lobe of
// weight 0 is never drawn and adds nothing. u1 chooses the lobe and, rescaled to its share, draws
// in it, which keeps the draws as well spread as u1 is.
template <class shareRule, class... lobe>
class lobeMixture : public brdfSampler {
  public:
    static constexpr std::size_t count = sizeof...(lobe);

    lobeMixture(shareRule shares, lobe... lobes) : shares_(shares), lobes_(lobes...) {}

    directionDraw sample(const double wi3[3], double u1, double u2) const override {
        const dir wi = dirOf(wi3);
        double w[count];
        weights(wi, w);
        // The lobe whose share of [0, 1) holds u1; the last one of any weight should the sum of
        // the shares round below u1.
        std::size_t k = count, last = 0;
        double below = 0, start = 0;
        for (std::size_t j = 0; j < count; ++j) {
            if (!(w[j] > 0)) continue;
            last = j;
            if (k == count && u1 < below + w[j]) {
                k = j;
                start = below;
            }
            below += w[j];
        }
        if (k == count) {
            k = last;
            start = below - w[last];
        }
        const double u = std::min(std::max((u1 - start) / w[k], 0.0), belowOne);
        halfVector hv;
        const dir wo = drawFrom(k, wi, u, u2, hv, std::index_sequence_for<lobe...>{});
        if (!hv.valid) hv = halfVectorOf(wi, wo);
        return {{wo.x, wo.y, wo.z}, density(wi, wo, hv, w)};
    }

    double pdf(const double wi3[3], const double wo3[3]) const override {
        const dir wi = dirOf(wi3), wo = dirOf(wo3);
        double w[count];
        weights(wi, w);
        return density(wi, wo, halfVectorOf(wi, wo), w);
    }

  private:
    shareRule shares_;
    std::tuple<lobe...> lobes_;

    void weights(const dir& wi, double* w) const {
        shares_(wi, w);
        double sum = 0;
        for (std::size_t k = 0; k < count; ++k) sum += w[k];
        if (!(sum > 0) || !std::isfinite(sum)) {
            for (std::size_t k = 0; k < count; ++k) w[k] = k == 0 ? 1 : 0;
            return;
        }
        const double inverse = 1 / sum;
        for (std::size_t k = 0; k < count; ++k) w[k] *= inverse;
    }

    template <std::size_t... i>
    dir drawFrom(std::size_t k, const dir& wi, double u1, double u2, halfVector& hv,
                 std::index_sequence<i...>) const {
        dir wo = {0, 0, 1};
        (void)((k == i ? (wo = std::get<i>(lobes_).draw(wi, u1, u2, hv), true) : false) || ...);
        return wo;
    }

    template <std::size_t... i>
    double densityOf(const dir& wi, const dir& wo, const halfVector& hv, const double* w,
                     std::index_sequence<i...>) const {
        return ((w[i] > 0 ? w[i] * std::get<i>(lobes_).density(wi, wo, hv) : 0.0) + ...);
    }
    double density(const dir& wi, const dir& wo, const halfVector& hv, const double* w) const {
        return densityOf(wi, wo, hv, w, std::index_sequence_for<lobe...>{});
    }
};

template <class shareRule, class... lobe>
std::unique_ptr<brdfSampler> mixtureSampler(shareRule shares, lobe... lobes) {
    return std::make_unique<lobeMixture<shareRule, lobe...>>(shares, lobes...);
}

// Schlick's (1 - c)^5, for the Fresnel-like shares.
inline double schlickWeight(double c) {
    const double m = 1 - std::min(std::max(c, 0.0), 1.0);
    const double m2 = m * m;
    return m2 * m2 * m;
}

}  // namespace sampling

#endif
