#ifndef LOBESCOPE_BRDF_LAMBERT_H
#define LOBESCOPE_BRDF_LAMBERT_H

#include "brdf/brdf.h"

// The ideal diffuse reflector: Kd / pi in every direction, above or below the surface.
// Its one parameter answers to every parameter number.
class rLambert : public brdf {
  public:
    float Kd;

    rLambert();
    ~rLambert() override {}
    float fr(pVect in, pVect out, pVect normal) override;
    void frRows(const float* in, const float* out, const bool* use, std::size_t n,
                float* fr) override;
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
