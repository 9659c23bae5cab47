#include "brdf/blinn_phong.h"

#include <algorithm>
#include <cmath>

#include "brdf/half_vector.h"

// In double (brdf/half_vector.h): at n = 10^6 a float cosine's last bit moves cos_h^n by 6 %.
float rBlinnPhong::fr(pVect in, pVect out, pVect) {
    const halfVector::geometry g = halfVector::of(in, out);
    if (!(g.cosL > 0 && g.cosV > 0)) return 0;
    const double lobe = Ks * (double(n) + 8) / (8 * brdfConst::pi) * halfVector::cosPower(n, g);
    return static_cast<float>(Kd / brdfConst::pi + lobe);
}

// cos_h^n is about exp(-n theta_h^2 / 2): width 1 / sqrt(n) in theta_h; a float direction's
// 2^-24 rad moves it by about sqrt(n) 2^-24 of itself there. At n below 1 it is nearly flat.
lobeShape rBlinnPhong::lobe() const {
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

const modelParams& rBlinnPhong::declaration() {
    static const modelParams decl = [] {
        modelParams d{"blinn-phong",
                      "BlinnP",
                      "normalised Blinn-Phong: Kd / pi + Ks (n + 8) / (8 pi) cos_h^n",
                      {}};
        d.params = {
            memberParam("Kd", &rBlinnPhong::Kd, 0.6f, 0, 1, 0.01f, "diffuse reflectance, unitless"),
            memberParam("Ks", &rBlinnPhong::Ks, 0.07f, 0, paramBound(1, {{0, -1}}), 0.01f,
                        "specular reflectance, unitless"),
            memberParam("n", &rBlinnPhong::n, 50, 0, 1e6f, 2,
                        "exponent of the lobe about the half vector, unitless"),
        };
        return d;
    }();
    return decl;
}

const modelParams* rBlinnPhong::params() const {
    return &declaration();
}
