#include "brdf/principled.h"

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"

namespace {

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

double smithG(double c, double a) {
    const double a2 = a * a;
    return 1 / (c + std::sqrt(a2 + c * c - a2 * c * c));
}

}  // namespace

// In double (brdf/half_vector.h): at roughness 0 the specular D has GGX's width 0.001, whose
// peak a float cosine cannot resolve.
float rPrincipled::fr(pVect in, pVect out, pVect) {
    const halfVector::geometry g = halfVector::of(in, out);
    if (!(g.cosL > 0 && g.cosV > 0)) return 0;
    const double r = roughness;
    const double cosD = halfVector::cosD(g);
    const double FL = halfVector::schlick(g.cosL);
    const double FV = halfVector::schlick(g.cosV);
    const double FH = halfVector::schlick(cosD);

    const double Fd90 = 0.5 + 2 * r * cosD * cosD;
    const double Fd = (1 + (Fd90 - 1) * FL) * (1 + (Fd90 - 1) * FV);
    const double Fss90 = r * cosD * cosD;
    const double Fss = (1 + (Fss90 - 1) * FL) * (1 + (Fss90 - 1) * FV);
    const double ss = 1.25 * (Fss * (1 / (g.cosL + g.cosV) - 0.5) + 0.5);

    const double a = std::max(0.001, r * r);
    const double Ds = halfVector::ggxD(a * a, g);
    const double Fs = mix(mix(0.08 * specular, base, metallic), 1, FH);
    const double ag = (0.5 + r / 2) * (0.5 + r / 2);
    const double Gs = smithG(g.cosL, ag) * smithG(g.cosV, ag);

    // GTR1 with 1 + (ac^2 - 1) cos_h^2 as (ac^2 H_z^2 + H_xy^2) / H.H, as for D.
    const double ac = mix(0.1, 0.001, gloss);
    const double ac2 = ac * ac;
    const double Dr = (ac2 - 1) * g.hh / (brdfConst::pi * std::log(ac2) * (ac2 * g.hz2 + g.hxy2));
    const double Fr = mix(0.04, 1, FH);
    const double Gr = smithG(g.cosL, 0.25) * smithG(g.cosV, 0.25);

    const double diffuse =
        (base / brdfConst::pi * mix(Fd, ss, subsurface) + sheen * FH) * (1 - double(metallic));
    return static_cast<float>(diffuse + Gs * Fs * Ds + 0.25 * clearcoat * Gr * Fr * Dr);
}

// Two lobes about the half vector: the specular GGX of roughness a, which falls to exp(-1/2)
// of its peak at 0.533 a (as for ggx), and, with a clear coat, GTR1 of roughness ac, which does
// at 0.805 ac; both have power-law tails, which the quadrature grades. The narrower is stated,
// and the noise of the sharper: the quadrature then resolves both.
lobeShape rPrincipled::lobe() const {
    lobeShape s;
    s.isotropic = true;
    s.follows = lobeShape::axis::halfVector;
    double sharpest = std::max(0.001, double(roughness) * roughness);
    s.width = 0.533 * sharpest;
    if (clearcoat > 0) {
        const double ac = 0.1 + (0.001 - 0.1) * double(gloss);
        sharpest = std::min(sharpest, ac);
        s.width = std::min(s.width, 0.805 * ac);
    }
    s.grazingFresnel = true;
    s.noise = std::max(s.noise, 2 * std::ldexp(1.0, -24) / sharpest);
    return s;
}

const modelParams& rPrincipled::declaration() {
    static const modelParams decl = [] {
        modelParams d{"principled",
                      "Principled",
                      "the principled material of Burley (2012), isotropic, one channel",
                      {}};
        const auto unit = [](const char* name, float rPrincipled::*field, float start,
                             const char* description) {
            return memberParam(name, field, start, 0, 1, 0.01f, description);
        };
        d.params = {
            unit("base", &rPrincipled::base, 0.8f, "base colour, as a reflectance, unitless"),
            unit("metallic", &rPrincipled::metallic, 0, "metal (1) or dielectric (0)"),
            unit("roughness", &rPrincipled::roughness, 0.5f,
                 "roughness; the GGX width is its square"),
            unit("specular", &rPrincipled::specular, 0.5f,
                 "dielectric reflectance at normal incidence, 0.08 times this"),
            unit("sheen", &rPrincipled::sheen, 0, "grazing sheen of cloth"),
            unit("clearcoat", &rPrincipled::clearcoat, 0, "weight of the clear coat lobe"),
            unit("gloss", &rPrincipled::gloss, 1, "gloss of the clear coat (1 sharpest)"),
            unit("subsurface", &rPrincipled::subsurface, 0,
                 "blend of the diffuse term toward its subsurface approximation"),
        };
        return d;
    }();
    return decl;
}

const modelParams* rPrincipled::params() const {
    return &declaration();
}
