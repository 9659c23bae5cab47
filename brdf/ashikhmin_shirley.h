#ifndef LOBESCOPE_BRDF_ASHIKHMIN_SHIRLEY_H
#define LOBESCOPE_BRDF_ASHIKHMIN_SHIRLEY_H

#include "brdf/params.h"

// Ashikhmin and Shirley's model (2000), isotropic (n_u = n_v = n):
//   specular (n + 1) / (8 pi) cos_h^n / (cos_d max(cos_l, cos_v)) (Rs + (1 - Rs) (1 - cos_d)^5),
//   diffuse  28 Rd / (23 pi) (1 - Rs) (1 - (1 - cos_l / 2)^5) (1 - (1 - cos_v / 2)^5),
// fr their sum, 0 where cos_l <= 0 or cos_v <= 0.
// Parameters: 1 Rd, 2 Rs, 3 n (the exponent, a real number).
class rAshikhminShirley : public declaredBrdf {
  public:
    float Rd = 0.6f;
    float Rs = 0.04f;
    float n = 100;

    float fr(pVect in, pVect out, pVect normal) override;
    lobeShape lobe() const override;
    // fr reads the parameters only.
    frThreads threads() const override { return frThreads::any; }
    const modelParams* params() const override;
    static const modelParams& declaration();
};

#endif
