/*
 * Gives models a null sampler and a serial batch loop by default.
 */
#include "brdf/brdf.h"

#include "brdf/sampling.h"

// Defined here, where brdfSampler is a complete type, as unique_ptr's deleter requires.
std::unique_ptr<brdfSampler> brdf::sampler() const {
    return nullptr;
}

void brdf::frRows(const float* in, const float* wo, const bool* use, std::size_t n, float* fr) {
    const pVect normal(0, 0, 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (use[i]) {
            const float* l = in + 3 * i;
            const float* v = wo + 3 * i;
            fr[i] = this->fr(pVect(l[0], l[1], l[2]), pVect(-v[0], -v[1], -v[2]), normal);
        }
    }
}
