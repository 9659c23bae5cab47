#ifndef LOBESCOPE_BRDF_COOK_TORRANCE_H
#define LOBESCOPE_BRDF_COOK_TORRANCE_H

#include "brdf/brdf.h"

// Cook-Torrance microfacet model: Beckmann distribution, the Cook-Torrance masking and
// shadowing term and the unpolarised dielectric Fresnel term, plus a Lambertian Kd / pi.
// Parameters: 1 Kd, 2 Fo (the reflectance at normal incidence; the object holds its square
// root, from which the refractive index (1 + sqrtFo) / (1 - sqrtFo) follows), 3 m (the RMS
// facet slope).
class rCook : public brdf {
  public:
    float Kd;
    float sqrtFo;
    float m;

    rCook();
    ~rCook() override {}
    float fr(pVect in, pVect out, pVect normal) override;
    frThreads threads() const override { return frThreads::any; }
    int nbParam() override;
    void resetParam(int i) override;
    void changeParam(int i, float step) override;
    char* paramValues() override;
    lobeShape lobe() const override;
    std::unique_ptr<brdfSampler> sampler() const override;
    // The declaration describes the parameters and reads and writes them; the stepping and
    // clamps above are the model's own.
    const modelParams* params() const override;
    static const modelParams& declaration();
};

#endif
