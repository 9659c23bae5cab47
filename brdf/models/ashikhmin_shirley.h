#ifndef LOBESCOPE_BRDF_MODELS_ASHIKHMIN_SHIRLEY_H
#define LOBESCOPE_BRDF_MODELS_ASHIKHMIN_SHIRLEY_H

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"
#include "brdf/horizon.h"
#include "brdf/library_model.h"

// Ashikhmin and Shirley's anisotropic Phong model, with exponents nu along the tangent (+x) and
// nv along the bitangent, and its coupled diffuse term; the formula is in declare().
class rAshikhminShirley : public libraryModel<rAshikhminShirley> {
  public:
    float Rd = 0.6f;
    float Rs = 0.04f;
    float nu = 100;
    float nv = 100;

    bool isotropic() const override { return nu == nv; }

    // In double (brdf/half_vector.h): at n = 10^6 a float cosine's last bit moves cos_h^n by
    // 6 %. Equal exponents take the isotropic expressions, which round otherwise than the
    // anisotropic ones.
    float fr(pVect in, pVect out, pVect) override {
        in = horizon::snapped(in);
        out = horizon::snapped(out);
        const halfVector::geometry g = halfVector::of(in, out);
        if (!horizon::reflects(g.cosL, g.cosV)) return 0;
        const double cosD = halfVector::cosD(g);
        const double fresnel = Rs + (1 - double(Rs)) * halfVector::schlick(cosD);
        double norm, power;
        if (nu == nv) {
            norm = double(nu) + 1;
            power = halfVector::cosPower(nu, g);
        } else {
            // The exponent nu cos^2 phi_h + nv sin^2 phi_h; at H along the normal cos_h^e is 1
            // whatever e, and nu stands for it.
            const double hx = double(in.x) - double(out.x), hy = double(in.y) - double(out.y);
            const double e = g.hxy2 > 0 ? (nu * hx * hx + nv * hy * hy) / g.hxy2 : double(nu);
            norm = std::sqrt((double(nu) + 1) * (double(nv) + 1));
            power = halfVector::cosPower(e, g);
        }
        const double specular =
            norm / (8 * brdfConst::pi) * power / (cosD * std::max(g.cosL, g.cosV)) * fresnel;
        const double diffuse = 28 * double(Rd) / (23 * brdfConst::pi) * (1 - double(Rs)) *
                               diffuseFactor(g.cosL) * diffuseFactor(g.cosV);
        return static_cast<float>(specular + diffuse);
    }

    std::unique_ptr<brdfSampler> sampler() const override;  // brdf/model_samplers.cpp

    // cos_h^n is about exp(-n theta_h^2 / 2): width 1 / sqrt(n) in theta_h; a float direction's
    // 2^-24 rad moves it by about sqrt(n) 2^-24 of itself there. Schlick's Fresnel rises toward
    // grazing l.h. At n below 1 the lobe is nearly flat. With two exponents the width is the
    // smaller one's (the wider lobe) and the noise the larger one's.
    lobeShape lobe() const override {
        lobeShape s;
        s.isotropic = isotropic();
        s.grazingFresnel = true;
        s.equalCosinesKink = true;
        s.diffusePart = Rd > 0 && Rs < 1;
        const double wide = std::min(nu, nv), sharp = std::max(nu, nv);
        if (sharp < 1) {
            s.follows = lobeShape::axis::none;
            return s;
        }
        s.follows = lobeShape::axis::halfVector;
        s.width = 1 / std::sqrt(std::max(wide, 1.0));
        s.noise = std::max(s.noise, 2 * std::sqrt(sharp) * std::ldexp(1.0, -24));
        s.gaussianTail = true;
        return s;
    }

    static modelParams declare() {
        modelParams d;
        d.name = "ashikhmin-shirley";
        d.label = "AshikS";
        d.description = "anisotropic Ashikhmin-Shirley with its coupled diffuse term";
        d.formula =
            "with phi_h the azimuth of H from the tangent: e = nu cos^2 phi_h + nv sin^2 phi_h\n"
            "specular = sqrt((nu + 1) (nv + 1)) / (8 pi) cos_h^e / (cos_d max(cos_l, cos_v)) "
            "(Rs + (1 - Rs) (1 - cos_d)^5)\n"
            "diffuse = 28 Rd / (23 pi) (1 - Rs) (1 - (1 - cos_l / 2)^5) (1 - (1 - cos_v / "
            "2)^5)\n"
            "fr = specular + diffuse,  0 where cos_l <= 0 or cos_v <= 0";
        d.source = "Ashikhmin and Shirley 2000, An anisotropic Phong BRDF model";
        d.params = {
            colourParam(param("Rd", &rAshikhminShirley::Rd, 0, 1, 0.01f, "unitless",
                              "diffuse reflectance")),
            colourParam(param("Rs", &rAshikhminShirley::Rs, 0, 1, 0.01f, "unitless",
                              "specular reflectance at normal incidence")),
            param("nu", &rAshikhminShirley::nu, 0, 1e6f, 2, "unitless",
                  "exponent of the lobe about the half vector along the tangent, a real number"),
            param("nv", &rAshikhminShirley::nv, 0, 1e6f, 2, "unitless",
                  "exponent of the lobe about the half vector along the bitangent"),
        };
        d.groups = {{"n", {2, 3}}};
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
