#ifndef LOBESCOPE_BRDF_LIBRARY_MODEL_H
#define LOBESCOPE_BRDF_LIBRARY_MODEL_H

#include <string>
#include <utility>

#include "brdf/params.h"

// The base of a model declared in one file (brdf/models/): the class holds its parameters as
// float members whose default member initialisers are the start values, and a static declare()
// returns its declaration with every start left out; the start values are read from a model made
// by default, so they are written once. Stepping, clamping and the parameter line come from the
// declaration (declaredBrdf). Its fr reads the parameters only, so it may run on any thread.
//
// A model file holds, in this order: the formula and source as comments for the reader of the
// code, the class with its members, fr and lobe(), and declare(). Listing the class in the
// registry (brdf/registry.cpp) offers it to every program, test, benchmark and binding.
template <class model>
class libraryModel : public declaredBrdf {
  public:
    frThreads threads() const override { return frThreads::any; }
    const modelParams* params() const override { return &declaration(); }

    static const modelParams& declaration() {
        static const modelParams decl = [] {
            modelParams d = model::declare();
            const model starts{};
            for (paramDecl& p : d.params) p.start = p.get(starts);
            return d;
        }();
        return decl;
    }

  protected:
    // A real parameter held in the float member field, its start that member's initialiser.
    static paramDecl param(std::string name, float model::*field, paramBound lowest,
                           paramBound highest, float keyStep, std::string unit,
                           std::string description) {
        return memberParam(std::move(name), field, 0, std::move(lowest), std::move(highest),
                           keyStep, std::move(unit), std::move(description));
    }
};

#endif
