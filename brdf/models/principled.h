#ifndef LOBESCOPE_BRDF_MODELS_PRINCIPLED_H
#define LOBESCOPE_BRDF_MODELS_PRINCIPLED_H

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"
#include "brdf/horizon.h"
#include "brdf/library_model.h"

// The principled material in one channel (no tints); the formula is in declare(). Its
// anisotropic parameter stretches the specular lobe along the tangent (+x). It is not
// energy-conserving: its albedo reaches about 1.65 at grazing light.
class rPrincipled : public libraryModel<rPrincipled> {
  public:
    float base = 0.8f;
    float metallic = 0;
    float roughness = 0.5f;
    float specular = 0.5f;
    float sheen = 0;
    float clearcoat = 0;
    float gloss = 1;
    float subsurface = 0;
    float anisotropic = 0;

    bool isotropic() const override { return anisotropic == 0; }

    // In double (brdf/half_vector.h): at roughness 0 the specular D has GGX's width 0.001,
    // whose peak a float cosine cannot resolve.
    float fr(pVect in, pVect out, pVect) override {
        in = horizon::snapped(in);
        out = horizon::snapped(out);
        const halfVector::geometry g = halfVector::of(in, out);
        if (!horizon::reflects(g.cosL, g.cosV)) return 0;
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

        const double ag = (0.5 + r / 2) * (0.5 + r / 2);
        double Ds, Gs;
        if (anisotropic == 0) {
            // The isotropic expressions, which round otherwise than the anisotropic ones at an
            // aspect of 1.
            const double a = std::max(0.001, r * r);
            Ds = halfVector::ggxD(a * a, g);
            Gs = smithG(g.cosL, ag) * smithG(g.cosV, ag);
        } else {
            const double aspect = std::sqrt(1 - 0.9 * double(anisotropic));
            const double ax = std::max(0.001, r * r / aspect), ay = std::max(0.001, r * r * aspect);
            const double hx = double(in.x) - double(out.x), hy = double(in.y) - double(out.y);
            const double dx = hx * hx / (ax * ax), dy = hy * hy / (ay * ay), q = dx + dy + g.hz2;
            Ds = g.hh * g.hh / (brdfConst::pi * ax * ay * q * q);
            const double gx = ag / aspect, gy = ag * aspect;
            Gs = smithG(in.x, in.y, g.cosL, gx, gy) * smithG(out.x, out.y, g.cosV, gx, gy);
        }
        const double Fs = mix(mix(0.08 * specular, base, metallic), 1, FH);

        // GTR1 with 1 + (ac^2 - 1) cos_h^2 as (ac^2 H_z^2 + H_xy^2) / H.H, as for D.
        const double ac = mix(0.1, 0.001, gloss);
        const double ac2 = ac * ac;
        const double Dr =
            (ac2 - 1) * g.hh / (brdfConst::pi * std::log(ac2) * (ac2 * g.hz2 + g.hxy2));
        const double Fr = mix(0.04, 1, FH);
        const double Gr = smithG(g.cosL, 0.25) * smithG(g.cosV, 0.25);

        const double diffuse =
            (base / brdfConst::pi * mix(Fd, ss, subsurface) + sheen * FH) * (1 - double(metallic));
        return static_cast<float>(diffuse + Gs * Fs * Ds + 0.25 * clearcoat * Gr * Fr * Dr);
    }

    std::unique_ptr<brdfSampler> sampler() const override;  // brdf/model_samplers.cpp

    // Two lobes about the half vector: the specular GGX of roughness a, which falls to
    // exp(-1/2) of its peak at 0.533 a (as for ggx), and, with a clear coat, GTR1 of roughness
    // ac, which does at 0.805 ac; both have power-law tails, which the quadrature grades. The
    // narrower is stated, and the noise of the sharper: the quadrature then resolves both.
    lobeShape lobe() const override {
        lobeShape s;
        s.isotropic = isotropic();
        s.follows = lobeShape::axis::halfVector;
        // An anisotropic lobe is stated by its wider roughness, r^2 / aspect, and its noise by
        // its sharper one.
        const double aspect = std::sqrt(1 - 0.9 * double(anisotropic));
        const double r2 = double(roughness) * roughness;
        double sharpest = std::max(0.001, r2 * aspect);
        s.width = 0.533 * std::max(0.001, r2 / aspect);
        if (clearcoat > 0) {
            const double ac = 0.1 + (0.001 - 0.1) * double(gloss);
            sharpest = std::min(sharpest, ac);
            s.width = std::min(s.width, 0.805 * ac);
        }
        s.grazingFresnel = true;
        s.noise = std::max(s.noise, 2 * std::ldexp(1.0, -24) / sharpest);
        return s;
    }

    static modelParams declare() {
        modelParams d;
        d.name = "principled";
        d.label = "Principled";
        d.description = "the principled material, one channel";
        d.formula =
            "FL = (1 - cos_l)^5, FV = (1 - cos_v)^5, FH = (1 - cos_d)^5, mix(a, b, t) = a + "
            "(b - a) t, smithG(c, a) = 1 / (c + sqrt(a^2 + c^2 - a^2 c^2))\n"
            "diffuse: Fd90 = 0.5 + 2 roughness cos_d^2, Fd = (1 + (Fd90 - 1) FL) (1 + (Fd90 - 1) "
            "FV)\n"
            "subsurface: Fss90 = roughness cos_d^2, Fss = (1 + (Fss90 - 1) FL) (1 + (Fss90 - 1) "
            "FV), ss = 1.25 (Fss (1 / (cos_l + cos_v) - 0.5) + 0.5)\n"
            "specular: a = max(0.001, roughness^2), Ds = a^2 / (pi (1 + (a^2 - 1) cos_h^2)^2), "
            "F0 = mix(0.08 specular, base, metallic), Fs = mix(F0, 1, FH), "
            "ag = (0.5 + roughness / 2)^2, Gs = smithG(cos_l, ag) smithG(cos_v, ag)\n"
            "anisotropic above 0, x the tangent: aspect = sqrt(1 - 0.9 anisotropic), a_x = "
            "max(0.001, roughness^2 / aspect), a_y = max(0.001, roughness^2 aspect), Ds = 1 / (pi "
            "a_x a_y (H_x^2 / a_x^2 + H_y^2 / a_y^2 + H_z^2)^2) of the unit H, Gs = smithG(l, "
            "ag / aspect, ag aspect) smithG(v, ag / aspect, ag aspect) with smithG(w, a_x, a_y) = "
            "1 / (w_z + sqrt((w_x a_x)^2 + (w_y a_y)^2 + w_z^2))\n"
            "clearcoat: ac = mix(0.1, 0.001, gloss), Dr = (ac^2 - 1) / (pi ln(ac^2) (1 + (ac^2 - "
            "1) cos_h^2)), Fr = mix(0.04, 1, FH), Gr = smithG(cos_l, 0.25) smithG(cos_v, 0.25)\n"
            "fr = (base / pi mix(Fd, ss, subsurface) + sheen FH) (1 - metallic) + Gs Fs Ds + "
            "0.25 clearcoat Gr Fr Dr,  0 where cos_l <= 0 or cos_v <= 0";
        d.source = "Burley 2012, Physically-based shading at Disney";
        const auto share = [](const char* name, float rPrincipled::*field,
                              const char* description) {
            return param(name, field, 0, 1, 0.01f, "unitless", description);
        };
        d.params = {
            colourParam(share("base", &rPrincipled::base, "base colour, as a reflectance")),
            share("metallic", &rPrincipled::metallic, "metal (1) or dielectric (0)"),
            share("roughness", &rPrincipled::roughness, "roughness; the GGX width is its square"),
            share("specular", &rPrincipled::specular,
                  "dielectric reflectance at normal incidence, 0.08 times this"),
            share("sheen", &rPrincipled::sheen, "grazing sheen of cloth"),
            share("clearcoat", &rPrincipled::clearcoat, "weight of the clear coat lobe"),
            share("gloss", &rPrincipled::gloss, "gloss of the clear coat (1 sharpest)"),
            share("subsurface", &rPrincipled::subsurface,
                  "blend of the diffuse term toward its subsurface approximation"),
            share("anisotropic", &rPrincipled::anisotropic,
                  "stretch of the specular lobe along the tangent (0 isotropic)"),
        };
        d.params.back().anisotropy = true;
        return d;
    }

  private:
    static double mix(double a, double b, double t) { return a + (b - a) * t; }

    static double smithG(double c, double a) {
        const double a2 = a * a;
        return 1 / (c + std::sqrt(a2 + c * c - a2 * c * c));
    }

    // The same with a roughness of its own along each axis: a^2 sin^2 becomes
    // (w_x a_x)^2 + (w_y a_y)^2.
    static double smithG(double wx, double wy, double c, double ax, double ay) {
        return 1 / (c + std::sqrt(wx * ax * wx * ax + wy * ay * wy * ay + c * c));
    }
};

#endif
