#include "brdf/ggx.h"

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"

namespace {

// L(c) with tan^2 theta = sin^2 / cos^2 of the direction's own components, and the difference
// -1 + sqrt(1 + x) written as x / (1 + sqrt(1 + x)), which does not cancel for small x.
double smithLambda(double a2, double sin2, double cos) {
    const double x = a2 * sin2 / (cos * cos);
    return 0.5 * x / (1 + std::sqrt(1 + x));
}

}  // namespace

// In double throughout (brdf/half_vector.h): at alpha 0.001 a float D is 12 % off at single
// points, and tan^2 overflows a float toward the horizon.
float rGGX::fr(pVect in, pVect out, pVect) {
    const halfVector::geometry g = halfVector::of(in, out);
    const double diffuse = Kd / brdfConst::pi;
    if (!(g.cosL > 0 && g.cosV > 0)) return 0;
    const double a2 = double(alpha) * alpha;
    const double D = halfVector::ggxD(a2, g);
    const double sinL2 = double(in.x) * in.x + double(in.y) * in.y;
    const double sinV2 = double(out.x) * out.x + double(out.y) * out.y;
    const double G2 = 1 / (1 + smithLambda(a2, sinL2, g.cosL) + smithLambda(a2, sinV2, g.cosV));
    const double F = F0 + (1 - double(F0)) * halfVector::schlick(halfVector::cosD(g));
    return static_cast<float>(diffuse + F * D * G2 / (4 * g.cosL * g.cosV));
}

double rGGX::distribution(double alpha, pVect h) {
    return halfVector::ggxD(alpha * alpha, halfVector::of(h, pVect(0, 0, 0)));
}

// D falls to exp(-1/2) of its peak where (alpha^2 / (alpha^2 + theta_h^2))^2 = exp(-1/2), at
// theta_h = 0.533 alpha; its tail falls only as theta_h^-4 (a share alpha^2 / theta_h^2 of its
// integral lies beyond theta_h), which the quadrature grades past the width's multiples. The
// float directions
// place H to about 2^-24 rad, which moves D by about 2 2^-24 / alpha of itself near the peak.
// Schlick's Fresnel rises toward grazing l.h.
lobeShape rGGX::lobe() const {
    lobeShape s;
    s.isotropic = true;
    s.follows = lobeShape::axis::halfVector;
    s.width = 0.533 * double(alpha);
    s.diffusePart = Kd > 0;
    s.grazingFresnel = true;
    s.noise = std::max(s.noise, 2 * std::ldexp(1.0, -24) / alpha);
    return s;
}

const modelParams& rGGX::declaration() {
    static const modelParams decl = [] {
        modelParams d{"ggx",
                      "GGX",
                      "GGX microfacet (Walter et al. 2007) with height-correlated Smith masking "
                      "(Heitz 2014) and Schlick's Fresnel",
                      {}};
        d.params = {
            memberParam("Kd", &rGGX::Kd, 0.6f, 0, 1, 0.01f, "diffuse reflectance, unitless"),
            memberParam("F0", &rGGX::F0, 0.04f, 0, 1, 0.01f,
                        "Fresnel reflectance at normal incidence, unitless"),
            memberParam("alpha", &rGGX::alpha, 0.1f, 0.001f, 1, 0.005f,
                        "GGX roughness, the width of the slope distribution, unitless"),
        };
        return d;
    }();
    return decl;
}

const modelParams* rGGX::params() const {
    return &declaration();
}
