#ifndef LOBESCOPE_TESTS_SUPPORT_TEST_MODELS_H
#define LOBESCOPE_TESTS_SUPPORT_TEST_MODELS_H

// Stand-in models for tests: fixtures that make a fault visible, not models of the viewer.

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

#endif
