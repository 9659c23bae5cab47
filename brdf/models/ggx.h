#ifndef LOBESCOPE_BRDF_MODELS_GGX_H
#define LOBESCOPE_BRDF_MODELS_GGX_H

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"
#include "brdf/library_model.h"

// The microfacet model with the GGX (Trowbridge-Reitz) distribution, the height-correlated
// Smith masking-shadowing term and Schlick's Fresnel term, plus a Lambertian Kd / pi; the
// formula is in declare().
class rGGX : public libraryModel<rGGX> {
  public:
    float Kd = 0.6f;
    float F0 = 0.04f;
    float alpha = 0.1f;

    // In double throughout (brdf/half_vector.h): at alpha 0.001 a float D is 12 % off at single
    // points, and tan^2 overflows a float toward the horizon.
    float fr(pVect in, pVect out, pVect) override {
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

    // D falls to exp(-1/2) of its peak where (alpha^2 / (alpha^2 + theta_h^2))^2 = exp(-1/2),
    // at theta_h = 0.533 alpha; its tail falls only as theta_h^-4 (a share alpha^2 / theta_h^2
    // of its integral lies beyond theta_h), which the quadrature grades past the width's
    // multiples. The float directions place H to about 2^-24 rad, which moves D by about
    // 2 2^-24 / alpha of itself near the peak. Schlick's Fresnel rises toward grazing l.h.
    lobeShape lobe() const override {
        lobeShape s;
        s.isotropic = true;
        s.follows = lobeShape::axis::halfVector;
        s.width = 0.533 * double(alpha);
        s.diffusePart = Kd > 0;
        s.grazingFresnel = true;
        s.noise = std::max(s.noise, 2 * std::ldexp(1.0, -24) / alpha);
        return s;
    }

    // D alone for a direction along h (any length), the normal +z: for the integral identity.
    static double distribution(double alpha, pVect h) {
        return halfVector::ggxD(alpha * alpha, halfVector::of(h, pVect(0, 0, 0)));
    }

    static modelParams declare() {
        modelParams d;
        d.name = "ggx";
        d.label = "GGX";
        d.description = "GGX microfacet with height-correlated Smith masking and Schlick's Fresnel";
        d.formula =
            "D = alpha^2 / (pi (cos_h^2 (alpha^2 - 1) + 1)^2)\n"
            "L(c) = (-1 + sqrt(1 + alpha^2 tan^2 theta_c)) / 2,  G2 = 1 / (1 + L(cos_l) + "
            "L(cos_v))\n"
            "F = F0 + (1 - F0) (1 - cos_d)^5\n"
            "fr = Kd / pi + F D G2 / (4 cos_l cos_v),  0 where cos_l <= 0 or cos_v <= 0";
        d.source =
            "Walter, Marschner, Li and Torrance 2007, Microfacet models for refraction through "
            "rough surfaces; Heitz 2014, Understanding the masking-shadowing function in "
            "microfacet-based BRDFs";
        d.params = {
            param("Kd", &rGGX::Kd, 0, 1, 0.01f, "unitless", "diffuse reflectance"),
            param("F0", &rGGX::F0, 0, 1, 0.01f, "unitless",
                  "Fresnel reflectance at normal incidence"),
            param("alpha", &rGGX::alpha, 0.001f, 1, 0.005f, "unitless",
                  "GGX roughness, the width of the slope distribution"),
        };
        return d;
    }

  private:
    // L(c) with tan^2 theta = sin^2 / cos^2 of the direction's own components, and the
    // difference -1 + sqrt(1 + x) written as x / (1 + sqrt(1 + x)), which does not cancel for
    // small x.
    static double smithLambda(double a2, double sin2, double cos) {
        const double x = a2 * sin2 / (cos * cos);
        return 0.5 * x / (1 + std::sqrt(1 + x));
    }
};

#endif
