#ifndef LOBESCOPE_TESTS_SUPPORT_TEST_MODELS_H
#define LOBESCOPE_TESTS_SUPPORT_TEST_MODELS_H

// Stand-in models for tests: fixtures that make a fault visible, not models of the viewer.

#include <atomic>
#include <cmath>
#include <functional>

#include "brdf/brdf.h"

// A model without parameters: the protocol does nothing and the parameter line is empty.
class testModel : public brdf {
  public:
    int nbParam() override { return 0; }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override {
        paramText[0] = '\0';
        return paramText;
    }
};

// The same value in every direction; counts its evaluations.
class constantModel : public testModel {
  public:
    float value;
    long calls = 0;
    explicit constantModel(float v = 1) : value(v) {}
    float fr(pVect, pVect, pVect) override {
        ++calls;
        return value;
    }
};

// A stand-in whose value is given as a function of L and V, that tallies what it returned.
class tallyingModel : public testModel {
  public:
    std::function<float(const pVect& L, const pVect& V)> value;
    std::atomic<long> calls{0}, nonFinite{0}, negative{0};
    explicit tallyingModel(std::function<float(const pVect&, const pVect&)> f) : value(f) {}
    float fr(pVect in, pVect out, pVect) override {
        const float v = value(in, pVect(-out.x, -out.y, -out.z));
        ++calls;
        if (!std::isfinite(v)) ++nonFinite;
        if (v < 0) ++negative;
        return v;
    }
};

#endif
