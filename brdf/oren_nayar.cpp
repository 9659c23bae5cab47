#include "brdf/oren_nayar.h"

#include <cmath>
#include <cstdio>

#include "brdf/params.h"
#include "brdf/sampling.h"
#include "math/pfloat.h"

rOrenNayar::rOrenNayar() : Kd(0.6f), sigma(1.0f) {}

namespace {

// The unit projection of a direction onto the surface plane, or the marker (1e20, 1e20, 1e20)
// when the direction is too close to the normal for its azimuth to mean anything.
pVect projectOnSurface(const pVect& d, const pVect& N, float dN) {
    pVect p = d - N * dN;
    const float len = p.norm();
    if (double(len) <= 1e-6) {
        p = 1e20f;
    } else {
        p /= len;
    }
    return p;
}

// The largest float below pi/2. acos of a direction on the horizon (z of 0, or the -4.4e-8
// that the float nearest pi/2 gives) rounds to the float just above pi/2, where tan flips to
// about -2.3e7. Tangent arguments are held at this float instead, so that a grazing pair takes
// the value of the nearest direction just inside the horizon, which the model grows toward.
constexpr float kInsideHorizon = 1.57079625f;

double tanInsideHorizon(float angle) {
    return std::tan(double(pFloat::min(angle, kInsideHorizon)));
}

}  // namespace

float rOrenNayar::fr(pVect in, pVect out, pVect normal) {
    const pVect L = in;
    const pVect V = -out;
    const pVect N = normal;

    const float NV = N * V;
    const float NL = N * L;
    const float thetaR = static_cast<float>(std::acos(double(NV)));
    const float thetaI = static_cast<float>(std::acos(double(NL)));

    const pVect PV = projectOnSurface(V, N, NV);
    const pVect PL = projectOnSurface(L, N, NL);
    float cosDPhi;
    if (PV.x >= 1e20f && PL.x >= 1e20f) {
        cosDPhi = 1e20f;
    } else {
        cosDPhi = PL * PV;
    }

    const float alpha = pFloat::max(thetaR, thetaI);
    const float beta = pFloat::min(thetaR, thetaI);

    const float s = sigma * sigma;
    const float C1 = (s * -0.5f) / (s + 0.33f) + 1;
    const float A = 0.45f * s / (s + 0.09f);
    const float k = static_cast<float>((2 * beta) / brdfConst::pi);

    float C2;
    if (cosDPhi > 0) {
        C2 = static_cast<float>(A * std::sin(double(alpha)));
    } else {
        const float k3 = k * k * k;
        C2 = static_cast<float>(A * (std::sin(double(alpha)) - k3));
    }
    const float q = static_cast<float>(((beta * 4) * alpha) / brdfConst::piSquared);
    const float C3 = (0.125f * s / (s + 0.09f)) * (q * q);

    const float c2Term = C2 * cosDPhi;
    const float c3Term = (1 - pFloat::abs(cosDPhi)) * C3;
    const float halfSum = (alpha + beta) / 2;
    const double direct =
        Kd / brdfConst::pi *
        (C1 + c2Term * tanInsideHorizon(beta) + c3Term * tanInsideHorizon(halfSum));
    const float L1 = static_cast<float>(direct);

    const float kd2 = Kd * Kd * 0.17f;
    const float sPlus = s + 0.13f;
    const float inter = 1 - (cosDPhi * k) * k;
    const float L2 = static_cast<float>(kd2 / brdfConst::pi * s / sPlus * inter);

    // Near grazing in the mirror half the direct term of this approximation falls below zero
    // (C2 cos(dphi) tan(beta) outweighs C1) and, at small Kd or large sigma, the
    // interreflection term cannot make up for it. A reflectance is never negative.
    return pFloat::max(L1 + L2, 0);
}

int rOrenNayar::nbParam() {
    return 2;
}

void rOrenNayar::resetParam(int i) {
    switch (i) {
        case 1:
            Kd = 0;
            break;
        case 2:
            sigma = 0;
            break;
        default:
            break;
    }
}

void rOrenNayar::changeParam(int i, float step) {
    switch (i) {
        case 1:
            Kd += step;
            break;
        case 2:
            sigma += step;
            break;
        default:
            break;
    }
    Kd = pFloat::min(Kd, 1);
    Kd = pFloat::max(Kd, brdfConst::reflectanceFloor);
    sigma = pFloat::min(sigma, 1.57079637f);
    sigma = pFloat::max(sigma, 0);
}

char* rOrenNayar::paramValues() {
    std::snprintf(paramText, sizeof paramText, "OrenN : Kd=%2.2f   sigma=%2.2f", double(Kd),
                  double(sigma));
    return paramText;
}

// Smooth over the hemisphere: its features (the max(0, cos(phi)) term, the interreflection
// term) are kinks along the plane of incidence, which the quadrature splits at anyway.
lobeShape rOrenNayar::lobe() const {
    lobeShape s;
    s.isotropic = true;
    s.follows = lobeShape::axis::none;
    return s;
}

// Cosine-weighted: fr varies over the hemisphere by a factor of a few at most, so cos(theta_o)
// carries most of the integrand.
std::unique_ptr<brdfSampler> rOrenNayar::sampler() const {
    return std::make_unique<sampling::cosineSampler>();
}

// The model's limit on sigma is the float just above pi/2.
const modelParams& rOrenNayar::declaration() {
    static const modelParams decl = [] {
        modelParams d;
        d.name = "oren-nayar";
        d.label = "OrenN";
        d.description = "Oren-Nayar, the full model with interreflection, of Gaussian facet slopes";
        d.formula =
            "s = sigma^2, a = max(theta_l, theta_v), b = min(theta_l, theta_v), "
            "c = cos(phi_l - phi_v)\n"
            "C1 = 1 - 0.5 s / (s + 0.33), A = 0.45 s / (s + 0.09), "
            "C2 = A sin a where c > 0, A (sin a - (2 b / pi)^3) otherwise\n"
            "C3 = 0.125 s / (s + 0.09) (4 a b / pi^2)^2\n"
            "direct = Kd / pi (C1 + c C2 tan b + (1 - |c|) C3 tan((a + b) / 2))\n"
            "inter = 0.17 Kd^2 / pi s / (s + 0.13) (1 - c (2 b / pi)^2)\n"
            "fr = max(0, direct + inter)";
        d.source = "Oren and Nayar 1994, Generalization of Lambert's reflectance model";
        paramDecl kd = memberParam("Kd", &rOrenNayar::Kd, 0.6f, brdfConst::reflectanceFloor, 1,
                                   0.01f, "unitless", "albedo of the facets");
        kd.colour = true;
        paramDecl sigma = memberParam("sigma", &rOrenNayar::sigma, 1, 0, 1.57079637f, 0.01f, "rad",
                                      "standard deviation of the facet slope angle");
        sigma.range = "[0, pi/2] (at most 1.5707964)";
        d.params = {kd, sigma};
        return d;
    }();
    return decl;
}

const modelParams* rOrenNayar::params() const {
    return &declaration();
}
