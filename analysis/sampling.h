#ifndef LOBESCOPE_ANALYSIS_SAMPLING_H
#define LOBESCOPE_ANALYSIS_SAMPLING_H

#include <cstddef>
#include <memory>

#include "brdf/brdf.h"
#include "brdf/sampling.h"

// Samples of a model's outgoing directions with their Monte Carlo weights. Directions and
// densities as in brdf/sampling.h: wi toward the light, wo toward the viewer, unit, in double.
//
// A sample's weight is fr(wi, -wo) cos(theta_o) / pdf, so that its mean over samples estimates the
// directional albedo. fr is the float model's value at the float directions (wi and wo each
// rounded to float), as every view and analysis evaluates it; the rest is double. A draw below
// the surface (wo.z <= 0) or of density 0 weighs 0.
struct brdfSample {
    double wo[3];
    double weight;
    double pdf;
};

// The sampler of model at its current parameters: the model's own (brdf::sampler()), or else one
// tabulated from fr. threads = 0 builds on every core the model allows. The sampler keeps
// nothing of model: it stays valid when the model changes or goes.
std::shared_ptr<const brdfSampler> samplerFor(brdf& model, unsigned threads = 0);

// The weight of a draw for wi.
brdfSample weighDraw(brdf& model, const double wi[3], const directionDraw& draw);

// One sample for wi from (u1, u2).
inline brdfSample sampleOne(const brdfSampler& sampler, brdf& model, const double wi[3], double u1,
                            double u2) {
    return weighDraw(model, wi, sampler.sample(wi, u1, u2));
}

// n samples at once: row k draws for wi[3k..3k+2] (or for wi[0..2] in every row when wiStride is
// 0) from u[2k], u[2k+1], and writes wo[3k..3k+2], weight[k] and pdf[k], on every core the model
// allows (brdf/fr_batch.h, forChunksOnAllCores). Allocates nothing per sample; the rows do not
// depend on the number of threads.
void sampleRows(const brdfSampler& sampler, brdf& model, const double* wi, std::size_t wiStride,
                const double* u, std::size_t n, double* wo, double* weight, double* pdf);

#endif
