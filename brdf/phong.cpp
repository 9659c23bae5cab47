#include "brdf/phong.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "brdf/microfacet_sampling.h"
#include "brdf/params.h"
#include "math/pfloat.h"

rPhong::rPhong() : Kd(0.6f), Ks(0.07f), n(50) {}

float rPhong::fr(pVect in, pVect out, pVect normal) {
    const float t = normal * out;
    // The viewing ray mirrored about the surface: it points away from the surface along the
    // mirror direction of the outgoing direction.
    const pVect r = out - normal * (2 * t);
    float s = r * in;
    // Past 90 degrees from the light the lobe contributes nothing; the cut also keeps pow away
    // from negative bases.
    if (double(s) < 1e-6) s = 0;
    const double lobe = double(n + 2) * Ks / brdfConst::twoPi * std::pow(double(s), double(n));
    return static_cast<float>(lobe + Kd / brdfConst::pi);
}

int rPhong::nbParam() {
    return 3;
}

void rPhong::resetParam(int i) {
    switch (i) {
        case 1:
            Kd = 0;
            break;
        case 2:
            Ks = 0;
            break;
        case 3:
            n = 0;
            break;
        default:
            break;
    }
}

void rPhong::changeParam(int i, float step) {
    switch (i) {
        case 1:
            Kd += step;
            break;
        case 2:
            Ks += step;
            break;
        // The exponent is stepped in floating point: a key's 0.01 becomes exactly 2.
        case 3:
            n = static_cast<int>(static_cast<float>(n) + step * 200.0f);
            break;
        default:
            break;
    }
    Kd = pFloat::min(Kd, 1);
    Kd = pFloat::max(Kd, brdfConst::reflectanceFloor);
    // Energy conservation: the lobe's weight may not exceed what the diffuse term leaves.
    Ks = pFloat::min(Ks, 1 - Kd);
    Ks = pFloat::max(Ks, brdfConst::reflectanceFloor);
    n = static_cast<int>(pFloat::max(static_cast<float>(n), 0));
}

char* rPhong::paramValues() {
    std::snprintf(paramText, sizeof paramText, "Phong : Kd=%2.2f   Ks=%2.2f   n=%d", double(Kd),
                  double(Ks), n);
    return paramText;
}

// cos^n(psi), psi the angle from the mirror direction, is about exp(-n psi^2 / 2): width
// 1 / sqrt(n). The float cosine carries an error of about 2^-24, which the power multiplies by n:
// half of that step is rounding.
lobeShape rPhong::lobe() const {
    lobeShape s;
    s.isotropic = true;
    const double exponent = std::max(1, n);
    s.follows = lobeShape::axis::mirror;
    s.width = 1 / std::sqrt(exponent);
    s.noise = std::max(s.noise, 0.5 * exponent * std::ldexp(1.0, -24));
    return s;
}

// The diffuse part by the cosine lobe, the specular one by its own cos^n lobe about the mirror
// direction of the light (the same direction fr's cosine is measured from), normalised over the
// sphere about it, so that the part of it below the surface is drawn and counted. The shares are
// the parts' albedos: Kd, and Ks times the lobe's mean cos(theta_o), which over the whole lobe is
// exactly cos(theta_i) and, as the horizon cuts the lobe at grazing light, stays near 0.4 of its
// width 1 / sqrt(n + 1). At n = 0 the lobe is Ks / pi everywhere (cos^0 is 1 past 90 degrees
// too), a diffuse term of its own.
std::unique_ptr<brdfSampler> rPhong::sampler() const {
    const double kd = Kd, ks = Ks, exponent = std::max(n, 0);
    if (exponent == 0) {
        return sampling::mixtureSampler([](const sampling::dir&, double* w) { w[0] = 1; },
                                        sampling::cosineLobe{});
    }
    const double grazing = 0.4 / std::sqrt(exponent + 1);
    return sampling::mixtureSampler(
        [kd, ks, grazing](const sampling::dir& wi, double* w) {
            w[0] = kd;
            w[1] = ks * std::max(std::abs(wi.z), grazing);
        },
        sampling::cosineLobe{}, sampling::mirrorPowerLobe{exponent});
}

// The exponent is an int that the model's clamp passes through a float: every integer up to
// 2^24 survives that exactly, so that is its top. Odd exponents are states the model is
// defined for, though the keys (which step by 2 from 50) only reach even ones.
const modelParams& rPhong::declaration() {
    static const modelParams decl = [] {
        modelParams d;
        d.name = "phong";
        d.label = "Phong";
        d.description = "normalised Phong lobe about the mirror direction";
        d.formula =
            "with R the mirror direction of V and cos_r = R.L:\n"
            "fr = Kd / pi + (n + 2) Ks / (2 pi) cos_r^n,  cos_r taken as 0 where it is below 1e-6";
        d.source =
            "Phong 1975, Illumination for computer generated pictures; the normalisation of Lewis "
            "1994, Making shaders more physically plausible";
        paramDecl kd = memberParam("Kd", &rPhong::Kd, 0.6f, brdfConst::reflectanceFloor, 1, 0.01f,
                                   "unitless", "diffuse reflectance");
        paramDecl ks = memberParam("Ks", &rPhong::Ks, 0.07f, brdfConst::reflectanceFloor,
                                   paramBound(1, {{0, -1}}), 0.01f, "unitless",
                                   "specular reflectance at normal light");
        kd.colour = ks.colour = true;
        paramDecl n;
        n.name = "n";
        n.start = 50;
        n.lowest = 0;
        n.highest = 16777216.0f;
        n.keyStep = 2;
        n.kind = paramKind::integer;
        n.unit = "unitless";
        n.description = "exponent of the lobe";
        n.get = [](const brdf& b) { return static_cast<float>(static_cast<const rPhong&>(b).n); };
        n.set = [](brdf& b, float v) { static_cast<rPhong&>(b).n = static_cast<int>(v); };
        d.params = {kd, ks, n};
        return d;
    }();
    return decl;
}

const modelParams* rPhong::params() const {
    return &declaration();
}
