#ifndef LOBESCOPE_BRDF_MODELS_BLINN_PHONG_H
#define LOBESCOPE_BRDF_MODELS_BLINN_PHONG_H

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"
#include "brdf/horizon.h"
#include "brdf/library_model.h"

// The normalised Blinn-Phong lobe about the half vector, plus a Lambertian Kd / pi; the formula
// is in declare().
class rBlinnPhong : public libraryModel<rBlinnPhong> {
  public:
    float Kd = 0.6f;
    float Ks = 0.07f;
    float n = 50;

    // In double (brdf/half_vector.h): at n = 10^6 a float cosine's last bit moves cos_h^n by
    // 6 %.
    float fr(pVect in, pVect out, pVect) override {
        in = horizon::snapped(in);
        out = horizon::snapped(out);
        const halfVector::geometry g = halfVector::of(in, out);
        if (!horizon::reflects(g.cosL, g.cosV)) return 0;
        const double lobe = Ks * (double(n) + 8) / (8 * brdfConst::pi) * halfVector::cosPower(n, g);
        return static_cast<float>(Kd / brdfConst::pi + lobe);
    }

    std::unique_ptr<brdfSampler> sampler() const override;  // brdf/model_samplers.cpp

    // cos_h^n is about exp(-n theta_h^2 / 2): width 1 / sqrt(n) in theta_h; a float direction's
    // 2^-24 rad moves it by about sqrt(n) 2^-24 of itself there. At n below 1 it is nearly flat.
    lobeShape lobe() const override {
        lobeShape s;
        s.isotropic = true;
        if (n < 1) {
            s.follows = lobeShape::axis::none;
            return s;
        }
        s.follows = lobeShape::axis::halfVector;
        s.width = 1 / std::sqrt(double(n));
        s.diffusePart = Kd > 0;
        s.noise = std::max(s.noise, 2 * std::sqrt(double(n)) * std::ldexp(1.0, -24));
        s.gaussianTail = true;
        return s;
    }

    // The (n + 8) / (8 pi) normalisation is approximate: the lobe's albedo at normal light
    // reaches about 1.075 Ks near n = 10.
    static modelParams declare() {
        modelParams d;
        d.name = "blinn-phong";
        d.label = "BlinnP";
        d.description = "normalised Blinn-Phong lobe about the half vector";
        d.formula = "fr = Kd / pi + Ks (n + 8) / (8 pi) cos_h^n,  0 where cos_l <= 0 or cos_v <= 0";
        d.source =
            "Blinn 1977, Models of light reflection for computer synthesized pictures; the "
            "(n + 8) / (8 pi) normalisation of Akenine-Moller, Haines and Hoffman 2008, "
            "Real-Time Rendering";
        d.params = {
            colourParam(
                param("Kd", &rBlinnPhong::Kd, 0, 1, 0.01f, "unitless", "diffuse reflectance")),
            colourParam(param("Ks", &rBlinnPhong::Ks, 0, paramBound(1, {{0, -1}}), 0.01f,
                              "unitless", "specular reflectance")),
            param("n", &rBlinnPhong::n, 0, 1e6f, 2, "unitless",
                  "exponent of the lobe about the half vector, a real number"),
        };
        return d;
    }
};

#endif
