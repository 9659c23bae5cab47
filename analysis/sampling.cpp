/*
 * Turns a sampler's draws into Monte Carlo weights, singly or in parallel rows, tabulating fr when
 * the model brings no sampler.
 */
#include "analysis/sampling.h"

#include "analysis/tabulated_sampler.h"
#include "brdf/fr_batch.h"
#include "math/pvect.h"

std::shared_ptr<const brdfSampler> samplerFor(brdf& model, unsigned threads) {
    if (std::unique_ptr<brdfSampler> own = model.sampler())
        return std::shared_ptr<const brdfSampler>(std::move(own));
    return std::make_shared<tabulatedSampler>(model, threads);
}

brdfSample weighDraw(brdf& model, const double wi[3], const directionDraw& draw) {
    brdfSample s{{draw.wo[0], draw.wo[1], draw.wo[2]}, 0, draw.pdf};
    // Negating the whole test makes a NaN height or density weigh 0 too; the direction and pdf are
    // still returned as drawn.
    if (!(draw.wo[2] > 0 && draw.pdf > 0)) return s;
    const pVect in{float(wi[0]), float(wi[1]), float(wi[2])};
    const pVect out{-float(draw.wo[0]), -float(draw.wo[1]), -float(draw.wo[2])};
    const double fr = model.fr(in, out, pVect(0, 0, 1));
    // With fr = 1/pi and pdf = wo.z/pi, the weight is 1 for every direction.
    s.weight = fr * draw.wo[2] / draw.pdf;
    return s;
}

void sampleRows(const brdfSampler& sampler, brdf& model, const double* wi, std::size_t wiStride,
                const double* u, std::size_t n, double* wo, double* weight, double* pdf) {
    // Rows evaluate fr through the chunk's m, not the outer model, and write only their own slots.
    forChunksOnAllCores(model, n, [&](brdf& m, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const brdfSample s = sampleOne(sampler, m, wi + k * wiStride, u[2 * k], u[2 * k + 1]);
            wo[3 * k] = s.wo[0];
            wo[3 * k + 1] = s.wo[1];
            wo[3 * k + 2] = s.wo[2];
            weight[k] = s.weight;
            pdf[k] = s.pdf;
        }
    });
}
