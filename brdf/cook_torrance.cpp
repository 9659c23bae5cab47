#include "brdf/cook_torrance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "brdf/microfacet_sampling.h"
#include "brdf/params.h"
#include "math/pfloat.h"

rCook::rCook() : Kd(0.6f), sqrtFo(0.2f), m(0.09f) {}

float rCook::fr(pVect in, pVect out, pVect normal) {
    const pVect L = in;
    const pVect V = -out;
    const pVect N = normal;
    const double diffuse = Kd / brdfConst::pi;

    const float NL = N * L;
    const float NV = N * V;
    // With either direction exactly on the horizon the specular quotient below is 0/0 (G
    // carries the vanishing cosine of the denominator). Its limit is not defined by the
    // formula, so the surface shows its diffuse part alone there.
    if (NL == 0 || NV == 0) return static_cast<float>(diffuse);

    pVect H = L + V;
    H.normalize();

    // Beckmann distribution of facet slopes; the slope angle goes through acos and tan.
    const float c = N * H;
    const float alpha = static_cast<float>(std::acos(double(c)));
    const float t = static_cast<float>(std::tan(double(alpha)) / m);
    const float negT2 = -t * t;
    const float D =
        static_cast<float>(std::exp(double(negT2)) / (m * brdfConst::pi * m * c * c * c * c));

    // Masking and shadowing.
    const float VH = V * H;
    const float G1 = static_cast<float>(2.0 * c * NL / VH);
    const float G2 = static_cast<float>(2.0 * c * NV / VH);
    const float G = pFloat::min(1, pFloat::min(G2, G1));

    // Fresnel reflectance of an unpolarised dielectric of index eta.
    const float eta = (1 + sqrtFo) / (1 - sqrtFo);
    const float k = VH;
    const float g = static_cast<float>(std::sqrt(double(eta * eta + k * k - 1)));
    const float gmk = g - k;
    const float gpk = g + k;
    const float gmk2 = gmk * gmk;
    const float gpk2 = gpk * gpk;
    const float a = k * gpk - 1;
    const float b = k * gmk + 1;
    const float q = (a * a) / (b * b);
    const float F = static_cast<float>(0.5 * gmk2 / gpk2 * (1.0 + q));

    const float specular = (F * D * G) / (NL * 4 * NV);
    return static_cast<float>(specular + diffuse);
}

int rCook::nbParam() {
    return 3;
}

void rCook::resetParam(int i) {
    switch (i) {
        case 1:
            Kd = 0;
            break;
        case 2:
            sqrtFo = 0;
            break;
        case 3:
            m = 0.01f;
            break;
        default:
            break;
    }
}

void rCook::changeParam(int i, float step) {
    switch (i) {
        case 1:
            Kd += step;
            break;
        // Fo is stepped, its square root is held. Below 0 the root is NaN, and max(NaN, 0)
        // brings it back to exactly 0.
        case 2:
            sqrtFo = static_cast<float>(std::sqrt(double(sqrtFo * sqrtFo + step)));
            break;
        case 3:
            m += step;
            break;
        default:
            break;
    }
    Kd = pFloat::min(Kd, 1);
    Kd = pFloat::max(Kd, brdfConst::reflectanceFloor);
    sqrtFo = pFloat::max(sqrtFo, 0);
    // Keeps the refractive index (1 + sqrtFo) / (1 - sqrtFo) finite.
    sqrtFo = pFloat::min(sqrtFo, 0.999999f);
    m = pFloat::max(m, 0.01f);
}

char* rCook::paramValues() {
    std::snprintf(paramText, sizeof paramText, "CookT : Kd=%2.2f   Fo=%2.2f   m=%2.2f", double(Kd),
                  double(sqrtFo * sqrtFo), double(m));
    return paramText;
}

// Beckmann: exp(-tan^2(theta_h) / m^2), about exp(-theta_h^2 / m^2) near the normal: width
// m / sqrt(2) in theta_h. The float N.H below 1 steps by 2^-24, and each step changes D by
// 2^-23 / m^2 of itself. The dielectric Fresnel term rises toward grazing V.H, and the masking
// term is the V-groove one.
lobeShape rCook::lobe() const {
    lobeShape s;
    s.isotropic = true;
    const double slope = m;
    s.follows = lobeShape::axis::halfVector;
    s.width = slope / std::sqrt(2.0);
    s.grazingFresnel = true;
    s.grooveMasking = true;
    s.noise = std::max(s.noise, 0.5 * std::ldexp(1.0, -23) / (slope * slope));
    return s;
}

namespace {

// The dielectric Fresnel reflectance of the model at the cosine c, in double; 0 at Fo = 0, where
// the index is 1 and nothing is reflected.
double dielectricFresnel(double sqrtFo, double c) {
    if (!(sqrtFo > 0)) return 0;
    const double eta = (1 + sqrtFo) / (1 - sqrtFo);
    const double g = std::sqrt(eta * eta + c * c - 1);
    const double a = c * (g + c) - 1, b = c * (g - c) + 1;
    return 0.5 * (g - c) * (g - c) / ((g + c) * (g + c)) * (1 + a * a / (b * b));
}

}  // namespace

// The diffuse part by the cosine lobe; the specular one by Beckmann's D(h) cos(theta_h), the
// Gaussian slopes of width m (Walter, Marschner, Li and Torrance 2007), rather than by visible
// normals, whose density under the V-groove masking has no closed form. A draw weighs
// F G (V.H) / (cos_l cos_h), at most 2 F: its share is the Fresnel term at the light's angle.
std::unique_ptr<brdfSampler> rCook::sampler() const {
    const double kd = Kd, root = sqrtFo;
    return sampling::mixtureSampler(
        [kd, root](const sampling::dir& wi, double* w) {
            w[0] = kd;
            w[1] = dielectricFresnel(root, std::max(wi.z, 0.0));
        },
        sampling::cosineLobe{}, sampling::gaussianSlopeHalfLobe{m, m});
}

// Fo is given as the reflectance at normal incidence while the model holds its square root,
// at most 0.999999 by its clamp. The top of Fo is the largest float whose root, taken in double
// and rounded once, stays within that limit.
const modelParams& rCook::declaration() {
    static const modelParams decl = [] {
        modelParams d;
        d.name = "cook-torrance";
        d.label = "CookT";
        d.description = "Cook-Torrance: Beckmann D, the V-groove G and the dielectric Fresnel F";
        d.formula =
            "D = exp(-tan^2 theta_h / m^2) / (pi m^2 cos_h^4)\n"
            "G = min(1, 2 cos_h cos_l / V.H, 2 cos_h cos_v / V.H)\n"
            "eta = (1 + sqrt(Fo)) / (1 - sqrt(Fo)), c = V.H, g = sqrt(eta^2 + c^2 - 1)\n"
            "F = (g - c)^2 / (2 (g + c)^2) (1 + ((c (g + c) - 1) / (c (g - c) + 1))^2)\n"
            "fr = Kd / pi + F D G / (4 cos_l cos_v),  Kd / pi where cos_l = 0 or cos_v = 0";
        d.source = "Cook and Torrance 1982, A reflectance model for computer graphics";
        paramDecl kd = memberParam("Kd", &rCook::Kd, 0.6f, brdfConst::reflectanceFloor, 1, 0.01f,
                                   "unitless", "diffuse reflectance");
        paramDecl fo;
        fo.name = "Fo";
        fo.aliases = {"F0"};
        fo.start = 0.04f;
        fo.lowest = 0;
        fo.highest = 0.999998033f;
        fo.range = "[0, 0.999998]";
        fo.kind = paramKind::squareRoot;
        fo.unit = "unitless";
        fo.description = "Fresnel reflectance at normal incidence";
        kd.colour = fo.colour = true;
        fo.get = [](const brdf& b) {
            const float root = static_cast<const rCook&>(b).sqrtFo;
            return root * root;
        };
        fo.set = [](brdf& b, float v) {
            static_cast<rCook&>(b).sqrtFo = static_cast<float>(std::sqrt(double(v)));
        };
        paramDecl m = memberParam("m", &rCook::m, 0.09f, 0.01f, FLT_MAX, 0.01f, "unitless",
                                  "RMS slope of the facets (tan of the slope angle)");
        d.params = {kd, fo, m};
        return d;
    }();
    return decl;
}

const modelParams* rCook::params() const {
    return &declaration();
}
