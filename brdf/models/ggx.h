#ifndef LOBESCOPE_BRDF_MODELS_GGX_H
#define LOBESCOPE_BRDF_MODELS_GGX_H

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"
#include "brdf/horizon.h"
#include "brdf/library_model.h"

// The microfacet model with the anisotropic GGX (Trowbridge-Reitz) distribution, the
// height-correlated Smith masking-shadowing term and Schlick's Fresnel term, plus a Lambertian
// Kd / pi; the formula is in declare(). alpha_u is the roughness along the tangent (+x),
// alpha_v along the bitangent (+y).
class rGGX : public libraryModel<rGGX> {
  public:
    float Kd = 0.6f;
    float F0 = 0.04f;
    float alpha_u = 0.1f;
    float alpha_v = 0.1f;

    bool isotropic() const override { return alpha_u == alpha_v; }

    // In double throughout (brdf/half_vector.h): at alpha 0.001 a float D is 12 % off at single
    // points, and tan^2 overflows a float toward the horizon.
    // Equal roughnesses take the isotropic expressions, whose sums of squares round otherwise
    // than the anisotropic weighted sums: the isotropic values stay as they were, bit for bit.
    float fr(pVect in, pVect out, pVect) override {
        in = horizon::snapped(in);
        out = horizon::snapped(out);
        const halfVector::geometry g = halfVector::of(in, out);
        const double diffuse = Kd / brdfConst::pi;
        if (!horizon::reflects(g.cosL, g.cosV)) return 0;
        double D, weightedL, weightedV;
        if (alpha_u == alpha_v) {
            const double a2 = double(alpha_u) * alpha_u;
            D = halfVector::ggxD(a2, g);
            const double sinL2 = double(in.x) * in.x + double(in.y) * in.y;
            const double sinV2 = double(out.x) * out.x + double(out.y) * out.y;
            weightedL = a2 * sinL2;
            weightedV = a2 * sinV2;
        } else {
            const double au = alpha_u, av = alpha_v;
            const double hx = double(in.x) - double(out.x), hy = double(in.y) - double(out.y);
            D = anisotropicD(au, av, hx * hx, hy * hy, g.hz2, g.hh);
            weightedL = au * au * in.x * in.x + av * av * in.y * in.y;
            weightedV = au * au * out.x * out.x + av * av * out.y * out.y;
        }
        const double F = F0 + (1 - double(F0)) * halfVector::schlick(halfVector::cosD(g));
        if (g.cosL > 0 && g.cosV > 0) {
            const double G2 =
                1 / (1 + smithLambda(weightedL, g.cosL) + smithLambda(weightedV, g.cosV));
            return static_cast<float>(diffuse + F * D * G2 / (4 * g.cosL * g.cosV));
        }
        // On the horizon G2 is 0 and 1 / (cos_l cos_v) infinite; their product's limit is
        // 1 / (cos_l cos_v Lambda_v + cos_v cos_l Lambda_l), cos Lambda finite at cos 0.
        const double G2overCos =
            1 / (g.cosL * cosLambda(weightedV, g.cosV) + g.cosV * cosLambda(weightedL, g.cosL));
        return static_cast<float>(diffuse + F * D * G2overCos / 4);
    }

    std::unique_ptr<brdfSampler> sampler() const override;  // brdf/model_samplers.cpp

    // D falls to exp(-1/2) of its peak where (alpha^2 / (alpha^2 + theta_h^2))^2 = exp(-1/2),
    // at theta_h = 0.533 alpha; its tail falls only as theta_h^-4 (a share alpha^2 / theta_h^2
    // of its integral lies beyond theta_h), which the quadrature grades past the width's
    // multiples. The float directions place H to about 2^-24 rad, which moves D by about
    // 2 2^-24 / alpha of itself near the peak. Schlick's Fresnel rises toward grazing l.h. With
    // two roughnesses the width is the larger one's (a wider statement only costs time) and the
    // noise the smaller one's.
    lobeShape lobe() const override {
        lobeShape s;
        s.isotropic = isotropic();
        s.follows = lobeShape::axis::halfVector;
        s.width = 0.533 * double(std::max(alpha_u, alpha_v));
        s.diffusePart = Kd > 0;
        s.grazingFresnel = true;
        s.noise = std::max(s.noise, 2 * std::ldexp(1.0, -24) / std::min(alpha_u, alpha_v));
        return s;
    }

    // D alone for a direction along h (any length), the normal +z: for the integral identity.
    static double distribution(double alpha, pVect h) {
        return halfVector::ggxD(alpha * alpha, halfVector::of(h, pVect(0, 0, 0)));
    }
    static double distribution(double alphaU, double alphaV, pVect h) {
        const halfVector::geometry g = halfVector::of(h, pVect(0, 0, 0));
        return anisotropicD(alphaU, alphaV, double(h.x) * h.x, double(h.y) * h.y, g.hz2, g.hh);
    }

    static modelParams declare() {
        modelParams d;
        d.name = "ggx";
        d.label = "GGX";
        d.description = "GGX microfacet with height-correlated Smith masking and Schlick's Fresnel";
        d.formula =
            "with H the unit half vector and w_x, w_y, w_z a direction's components in the "
            "surface frame (x the tangent):\n"
            "D = 1 / (pi alpha_u alpha_v (H_x^2 / alpha_u^2 + H_y^2 / alpha_v^2 + H_z^2)^2)\n"
            "L(w) = (-1 + sqrt(1 + (alpha_u^2 w_x^2 + alpha_v^2 w_y^2) / w_z^2)) / 2,  "
            "G2 = 1 / (1 + L(l) + L(v))\n"
            "F = F0 + (1 - F0) (1 - cos_d)^5\n"
            "fr = Kd / pi + F D G2 / (4 cos_l cos_v),  0 where cos_l <= 0 or cos_v <= 0";
        d.source =
            "Walter, Marschner, Li and Torrance 2007, Microfacet models for refraction through "
            "rough surfaces; Heitz 2014, Understanding the masking-shadowing function in "
            "microfacet-based BRDFs";
        d.params = {
            colourParam(param("Kd", &rGGX::Kd, 0, 1, 0.01f, "unitless", "diffuse reflectance")),
            colourParam(param("F0", &rGGX::F0, 0, 1, 0.01f, "unitless",
                              "Fresnel reflectance at normal incidence")),
            param("alpha_u", &rGGX::alpha_u, 0.001f, 1, 0.005f, "unitless",
                  "GGX roughness along the tangent, the width of the slope distribution"),
            param("alpha_v", &rGGX::alpha_v, 0.001f, 1, 0.005f, "unitless",
                  "GGX roughness along the bitangent"),
        };
        d.groups = {{"alpha", {2, 3}}};
        return d;
    }

  private:
    // Heitz's anisotropic D from the unnormalised H's squared components: the unit H's are
    // these over H.H, so D = (H.H)^2 / (pi au av (hx2 / au^2 + hy2 / av^2 + hz2)^2), here
    // multiplied through by au av, which keeps the bracket's terms of one scale.
    static double anisotropicD(double au, double av, double hx2, double hy2, double hz2,
                               double hh) {
        const double q = au * av * hz2 + hx2 * (av / au) + hy2 * (au / av);
        return au * av * hh * hh / (brdfConst::pi * q * q);
    }

    // L(w) from alpha(phi)^2 tan^2 theta = (alpha_u^2 w_x^2 + alpha_v^2 w_y^2) / w_z^2, the
    // numerator given (of the direction's own components), and the difference -1 + sqrt(1 + x)
    // written as x / (1 + sqrt(1 + x)), which does not cancel for small x.
    static double smithLambda(double weighted, double cos) {
        const double x = weighted / (cos * cos);
        return 0.5 * x / (1 + std::sqrt(1 + x));
    }

    // cos L(w), finite as cos goes to 0: sqrt(weighted) / 2 there.
    static double cosLambda(double weighted, double cos) {
        return 0.5 * weighted / (cos + std::sqrt(cos * cos + weighted));
    }
};

#endif
