#ifndef LOBESCOPE_BRDF_PHONG_H
#define LOBESCOPE_BRDF_PHONG_H

#include "brdf/brdf.h"

// The normalised Phong lobe: Kd / pi + (n + 2) Ks / (2 pi) cos^n, where cos is the cosine
// between the light and the mirror direction of the outgoing one.
// Parameters: 1 Kd, 2 Ks (at most 1 - Kd), 3 n (an even integer, stepped by 2 per key).
class rPhong : public brdf {
  public:
    float Kd;
    float Ks;
    int n;

    rPhong();
    ~rPhong() override {}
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
