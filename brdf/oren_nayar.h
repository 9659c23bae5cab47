#ifndef LOBESCOPE_BRDF_OREN_NAYAR_H
#define LOBESCOPE_BRDF_OREN_NAYAR_H

#include "brdf/brdf.h"

// Oren-Nayar rough diffuse model in its full form: the direct term with the coefficients C1,
// C2 and C3 of a Gaussian facet-slope distribution plus the interreflection term, as a BRDF.
// Parameters: 1 Kd (facet albedo), 2 sigma (slope-angle standard deviation, radians, in
// [0, pi/2]). With sigma 0 it is exactly Lambert's Kd / pi.
class rOrenNayar : public brdf {
  public:
    float Kd;
    float sigma;

    rOrenNayar();
    ~rOrenNayar() override {}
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
