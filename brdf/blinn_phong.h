#ifndef LOBESCOPE_BRDF_BLINN_PHONG_H
#define LOBESCOPE_BRDF_BLINN_PHONG_H

#include "brdf/params.h"

// The normalised Blinn-Phong lobe about the half vector:
//   fr = Kd / pi + Ks (n + 8) / (8 pi) cos_h^n,  0 where cos_l <= 0 or cos_v <= 0.
// The (n + 8) / (8 pi) normalisation is approximate: the lobe's albedo at normal light
// reaches about 1.075 Ks near n = 10.
// Parameters: 1 Kd, 2 Ks (at most 1 - Kd), 3 n (the exponent, a real number).
class rBlinnPhong : public declaredBrdf {
  public:
    float Kd = 0.6f;
    float Ks = 0.07f;
    float n = 50;

    float fr(pVect in, pVect out, pVect normal) override;
    lobeShape lobe() const override;
    // fr reads the parameters only.
    frThreads threads() const override { return frThreads::any; }
    const modelParams* params() const override;
    static const modelParams& declaration();
};

#endif
