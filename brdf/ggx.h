#ifndef LOBESCOPE_BRDF_GGX_H
#define LOBESCOPE_BRDF_GGX_H

#include "brdf/params.h"

// The microfacet model with the GGX (Trowbridge-Reitz) distribution (Walter et al. 2007), the
// height-correlated Smith masking-shadowing term (Heitz 2014) and Schlick's Fresnel term, plus
// a Lambertian Kd / pi:
//   D  = alpha^2 / (pi (cos_h^2 (alpha^2 - 1) + 1)^2),
//   L(c) = (-1 + sqrt(1 + alpha^2 tan^2 theta_c)) / 2,  G2 = 1 / (1 + L(cos_l) + L(cos_v)),
//   F  = F0 + (1 - F0) (1 - cos_d)^5,
//   fr = Kd / pi + F D G2 / (4 cos_l cos_v),  0 where cos_l <= 0 or cos_v <= 0.
// Parameters: 1 Kd, 2 F0, 3 alpha (the GGX roughness, unitless).
class rGGX : public declaredBrdf {
  public:
    float Kd = 0.6f;
    float F0 = 0.04f;
    float alpha = 0.1f;

    float fr(pVect in, pVect out, pVect normal) override;
    lobeShape lobe() const override;
    // fr reads the parameters only.
    frThreads threads() const override { return frThreads::any; }
    const modelParams* params() const override;
    static const modelParams& declaration();

    // D alone for a direction along h (any length), the normal +z: for the integral identity.
    static double distribution(double alpha, pVect h);
};

#endif
