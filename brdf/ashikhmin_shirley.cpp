#include "brdf/ashikhmin_shirley.h"

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"

namespace {

// 1 - (1 - x / 2)^5 multiplied out, which does not cancel for small x.
double diffuseFactor(double x) {
    const double y = 0.5 * x;
    return y * (5 + y * (-10 + y * (10 + y * (-5 + y))));
}

}  // namespace

// In double (brdf/half_vector.h): at n = 10^6 a float cosine's last bit moves cos_h^n by 6 %.
float rAshikhminShirley::fr(pVect in, pVect out, pVect) {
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
lobeShape rAshikhminShirley::lobe() const {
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

const modelParams& rAshikhminShirley::declaration() {
    static const modelParams decl = [] {
        modelParams d{"ashikhmin-shirley",
                      "AshikS",
                      "Ashikhmin-Shirley (2000), isotropic, with its coupled diffuse term",
                      {}};
        d.params = {
            memberParam("Rd", &rAshikhminShirley::Rd, 0.6f, 0, 1, 0.01f,
                        "diffuse reflectance, unitless"),
            memberParam("Rs", &rAshikhminShirley::Rs, 0.04f, 0, 1, 0.01f,
                        "specular reflectance at normal incidence, unitless"),
            memberParam("n", &rAshikhminShirley::n, 100, 0, 1e6f, 2,
                        "exponent of the lobe about the half vector, unitless"),
        };
        return d;
    }();
    return decl;
}

const modelParams* rAshikhminShirley::params() const {
    return &declaration();
}
