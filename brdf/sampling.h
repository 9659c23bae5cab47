#ifndef LOBESCOPE_BRDF_SAMPLING_H
#define LOBESCOPE_BRDF_SAMPLING_H

#include <cmath>
#include <optional>

// Importance sampling of outgoing directions for one incident direction.
//
// Directions are unit vectors in double in the surface frame: +x the tangent, +z the normal.
//   wi  from the surface toward the light: the brdf's `in` (brdf/brdf.h);
//   wo  from the surface toward the viewer: the brdf is given -wo as `out`.
// A draw is a direction on the whole sphere with its probability density in 1/sr with respect
// to solid angle. A sampler may draw below the surface (wo.z <= 0): such a draw reflects nothing
// (its weight is 0), and pdf() counts it, so that pdf integrates to 1 over the sphere and to
// 1 - P(below) over the upper hemisphere.
struct directionDraw {
    double wo[3];
    double pdf;
};

// A sampler of one model at the parameters it was made with: a value of its own that the model's
// later changes do not reach. Pure and const: any number of threads may call it at once, and a
// given (wi, u1, u2) always gives the same draw. u1 and u2 lie in [0, 1).
class brdfSampler {
  public:
    virtual ~brdfSampler() = default;
    virtual directionDraw sample(const double wi[3], double u1, double u2) const = 0;
    // The density sample() draws wo with for this wi, on the whole sphere.
    virtual double pdf(const double wi[3], const double wo[3]) const = 0;
    // pdf(wi, .) integrated exactly over the directions with cos(theta) in [mu0, mu1] and the
    // azimuth in [phi0, phi1] (mu0 <= mu1 within [-1, 1], phi0 <= phi1 within [0, 2 pi]), for a
    // sampler whose density is simple enough to integrate in closed form (a piecewise-constant
    // table); nothing otherwise, and the caller integrates pdf() by quadrature.
    virtual std::optional<double> cellIntegral(const double* /*wi*/, double /*mu0*/, double /*mu1*/,
                                               double /*phi0*/, double /*phi1*/) const {
        return std::nullopt;
    }
};

namespace sampling {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// Cosine-weighted directions about the normal (Malley's method: a uniform point of the unit
// disk lifted to the hemisphere), density cos(theta) / pi above the surface and none below.
inline void cosineDirection(double u1, double u2, double wo[3]) {
    const double r = std::sqrt(u1), phi = twoPi * u2;
    wo[0] = r * std::cos(phi);
    wo[1] = r * std::sin(phi);
    wo[2] = std::sqrt(std::fmax(0.0, 1 - u1));
}
inline double cosinePdf(const double wo[3]) {
    return wo[2] > 0 ? wo[2] / pi : 0;
}

// The cosine-weighted sampler on its own: Lambert's and Oren-Nayar's.
class cosineSampler : public brdfSampler {
  public:
    directionDraw sample(const double*, double u1, double u2) const override {
        directionDraw d;
        cosineDirection(u1, u2, d.wo);
        d.pdf = cosinePdf(d.wo);
        return d;
    }
    double pdf(const double*, const double wo[3]) const override { return cosinePdf(wo); }
};

}  // namespace sampling

#endif
