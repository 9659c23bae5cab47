#include "brdf/brdf.h"

#include "brdf/sampling.h"

std::unique_ptr<brdfSampler> brdf::sampler() const {
    return nullptr;
}
