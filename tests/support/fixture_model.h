#ifndef LOBESCOPE_TESTS_SUPPORT_FIXTURE_MODEL_H
#define LOBESCOPE_TESTS_SUPPORT_FIXTURE_MODEL_H

// A model that is in no program, written as a model of brdf/models/ is: one file, and one line
// to add it to a registry (testedModels below). The generic model tests iterate testedModels(),
// so they run on it as on the library's own: a fault in what a one-file model inherits (its
// start values, stepping, clamps, parameter line, the companion's options) shows here first.

#include <cmath>

#include "brdf/half_vector.h"
#include "brdf/library_model.h"
#include "brdf/registry.h"

// A Lambertian term and a cos_h^n lobe whose reflectance Ks is bounded by 1 - Kd: a dependent
// bound, an exponent with a key step of its own and an alias, in three parameters.
class rFixture : public libraryModel<rFixture> {
  public:
    float Kd = 0.3f;
    float Ks = 0.2f;
    float n = 4;

    float fr(pVect in, pVect out, pVect) override {
        const halfVector::geometry g = halfVector::of(in, out);
        if (!(g.cosL > 0 && g.cosV > 0)) return 0;
        return static_cast<float>(Kd / brdfConst::pi +
                                  Ks * (n + 2) / brdfConst::twoPi * halfVector::cosPower(n, g));
    }

    static modelParams declare() {
        modelParams d;
        d.name = "fixture";
        d.label = "Fixt";
        d.description = "a test's model: Lambert plus a lobe about the half vector";
        d.formula = "fr = Kd / pi + Ks (n + 2) / (2 pi) cos_h^n,  0 where cos_l <= 0 or cos_v <= 0";
        d.source = "the test suite";
        d.params = {
            param("Kd", &rFixture::Kd, 0, 1, 0.01f, "unitless", "diffuse reflectance"),
            param("Ks", &rFixture::Ks, 0, paramBound(1, {{0, -1}}), 0.01f, "unitless",
                  "lobe reflectance"),
            param("n", &rFixture::n, 0, 100, 0.5f, "unitless", "exponent of the lobe"),
        };
        d.params[2].aliases = {"exponent"};
        return d;
    }
};

// The library's models and the fixture, in that order.
inline const modelRegistry& testedModels() {
    static const modelRegistry models = libraryModels().plus({offer<rFixture>()});
    return models;
}

#endif
