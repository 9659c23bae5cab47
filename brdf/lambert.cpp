/*
 * Evaluates a constant Kd / pi, singly or by rows, and exposes Kd to stepping, the parameter line
 * and the declaration, which all work on the one member.
 */
#include "brdf/lambert.h"

#include <cstdio>

#include "brdf/params.h"
#include "brdf/sampling.h"
#include "math/pfloat.h"

rLambert::rLambert() : Kd(0.6f) {}

float rLambert::fr(pVect, pVect, pVect) {
    return static_cast<float>(Kd / brdfConst::pi);
}

// Divides and rounds as the single evaluation does, so both give the same float. Where use is
// false the entry keeps its earlier value.
void rLambert::frRows(const float*, const float*, const bool* use, std::size_t n, float* fr) {
    const float value = static_cast<float>(Kd / brdfConst::pi);
    for (std::size_t i = 0; i < n; ++i) fr[i] = use[i] ? value : fr[i];
}

int rLambert::nbParam() {
    return 1;
}

// Skips changeParam's clamp; the next step brings Kd to at least reflectanceFloor.
void rLambert::resetParam(int) {
    Kd = 0;
}

// From 0.995 a step of 0.01 gives 1.005, held at 1.
void rLambert::changeParam(int, float step) {
    Kd += step;
    Kd = pFloat::min(Kd, 1);
    Kd = pFloat::max(Kd, brdfConst::reflectanceFloor);
}

// The next call overwrites the returned text.
char* rLambert::paramValues() {
    std::snprintf(paramText, sizeof paramText, "Lambert : Kd=%2.2f", double(Kd));
    return paramText;
}

lobeShape rLambert::lobe() const {
    lobeShape s;
    s.isotropic = true;
    s.follows = lobeShape::axis::none;
    return s;
}

std::unique_ptr<brdfSampler> rLambert::sampler() const {
    return std::make_unique<sampling::cosineSampler>();
}

const modelParams& rLambert::declaration() {
    static const modelParams decl = [] {
        modelParams d;
        d.name = "lambert";
        d.label = "Lambert";
        d.description = "the ideal diffuse reflector, Kd / pi";
        d.formula = "fr = Kd / pi, in every direction";
        d.source = "Lambert 1760, Photometria";
        // The start 0.6 repeats the constructor's value, so change both together.
        paramDecl kd = memberParam("Kd", &rLambert::Kd, 0.6f, brdfConst::reflectanceFloor, 1, 0.01f,
                                   "unitless", "diffuse reflectance (albedo)");
        kd.colour = true;
        d.params.push_back(kd);
        return d;
    }();
    return decl;
}

const modelParams* rLambert::params() const {
    return &declaration();
}
