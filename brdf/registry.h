#ifndef LOBESCOPE_BRDF_REGISTRY_H
#define LOBESCOPE_BRDF_REGISTRY_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "brdf/params.h"

// The list of models a program offers, in its cycle order, each entry its declaration and how
// to make one. The library's (libraryModels()) is the viewer's four (lambert, phong,
// cook-torrance, oren-nayar), then the models of brdf/models/; each is one line of
// brdf/registry.cpp. A registry is a value: a program or a test makes its own as the library's
// plus its models (a model read from a file, a fixture), and whatever iterates a registry
// (the companion's options and its models listing, the generic tests, the benchmarks, the Python
// module) takes those the same way.
class modelRegistry {
  public:
    modelRegistry() = default;
    modelRegistry(std::initializer_list<offeredModel> models) : entries(models) {}

    // This registry's models followed by more, in the order given.
    modelRegistry plus(std::initializer_list<offeredModel> more) const;

    // The entry named name, or null.
    const offeredModel* find(const std::string& name) const;

    const std::vector<offeredModel>& models() const { return entries; }
    std::vector<offeredModel>::const_iterator begin() const { return entries.begin(); }
    std::vector<offeredModel>::const_iterator end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }

  private:
    std::vector<offeredModel> entries;
};

// The entry of a model class that has a static declaration() and a default constructor.
template <class model>
offeredModel offer() {
    return {&model::declaration(), [] { return std::unique_ptr<brdf>(new model()); }};
}

// The analytic models of this library in the companion's cycle order.
const modelRegistry& libraryModels();

// libraryModels().find(name).
const offeredModel* findLibraryModel(const std::string& name);

#endif
