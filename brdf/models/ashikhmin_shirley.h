#ifndef LOBESCOPE_BRDF_MODELS_ASHIKHMIN_SHIRLEY_H
#define LOBESCOPE_BRDF_MODELS_ASHIKHMIN_SHIRLEY_H

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"
#include "brdf/library_model.h"

// Ashikhmin and Shirley's model, isotropic (n_u = n_v = n), with its coupled diffuse term; the
// formula is in declare().
class rAshikhminShirley : public libraryModel<rAshikhminShirley> {
  public:
    float Rd = 0.6f;
    float Rs = 0.04f;
    float n = 100;

    // In double (brdf/half_vector.h): at n = 10^6 a float cosine's last bit moves cos_h^n by
    // 6 %.
    float fr(pVect in, pVect out, pVect) override {
        const halfVector::geometry g = halfVector::of(in, out);
        if (!(g.cosL > 0 && g.cosV > 0)) return 0;
        const double cosD = halfVector::cosD(g);
        const double fresnel = Rs + (1 - double(Rs)) * halfVector::schlick(cosD);
        const double specular = (double(n) + 1) / (8 * brdfConst::pi) * halfVector::cosPower(n, g) /
                                (cosD * std::max(g.cosL, g.cosV)) * fresnel;
        const double diffuse = 28 * double(Rd) / (23 * brdfConst::pi) * (1 - double(Rs)) *
                               diffuseFactor(g.cosL) * diffuseFactor(g.cosV);
        return static_cast<float>(specular + diffuse);
    }

    // cos_h^n is about exp(-n theta_h^2 / 2): width 1 / sqrt(n) in theta_h; a float direction's
    // 2^-24 rad moves it by about sqrt(n) 2^-24 of itself there. Schlick's Fresnel rises toward
    // grazing l.h. At n below 1 the lobe is nearly flat.
    lobeShape lobe() const override {
        lobeShape s;
        s.isotropic = true;
        s.grazingFresnel = true;
        s.equalCosinesKink = true;
        s.diffusePart = Rd > 0 && Rs < 1;
        if (n < 1) {
            s.follows = lobeShape::axis::none;
            return s;
        }
        s.follows = lobeShape::axis::halfVector;
        s.width = 1 / std::sqrt(double(n));
        s.noise = std::max(s.noise, 2 * std::sqrt(double(n)) * std::ldexp(1.0, -24));
        s.gaussianTail = true;
        return s;
    }

    static modelParams declare() {
        modelParams d;
        d.name = "ashikhmin-shirley";
        d.label = "AshikS";
        d.description = "isotropic Ashikhmin-Shirley with its coupled diffuse term";
        d.formula =
            "specular = (n + 1) / (8 pi) cos_h^n / (cos_d max(cos_l, cos_v)) (Rs + (1 - Rs) "
            "(1 - cos_d)^5)\n"
            "diffuse = 28 Rd / (23 pi) (1 - Rs) (1 - (1 - cos_l / 2)^5) (1 - (1 - cos_v / "
            "2)^5)\n"
            "fr = specular + diffuse,  0 where cos_l <= 0 or cos_v <= 0";
        d.source = "Ashikhmin and Shirley 2000, An anisotropic Phong BRDF model";
        d.params = {
            param("Rd", &rAshikhminShirley::Rd, 0, 1, 0.01f, "unitless", "diffuse reflectance"),
            param("Rs", &rAshikhminShirley::Rs, 0, 1, 0.01f, "unitless",
                  "specular reflectance at normal incidence"),
            param("n", &rAshikhminShirley::n, 0, 1e6f, 2, "unitless",
                  "exponent of the lobe about the half vector, a real number"),
        };
        return d;
    }

  private:
    // 1 - (1 - x / 2)^5 multiplied out, which does not cancel for small x.
    static double diffuseFactor(double x) {
        const double y = 0.5 * x;
        return y * (5 + y * (-10 + y * (10 + y * (-5 + y))));
    }
};

#endif
