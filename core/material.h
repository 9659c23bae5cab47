#ifndef LOBESCOPE_CORE_MATERIAL_H
#define LOBESCOPE_CORE_MATERIAL_H

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/model_file.h"
#include "brdf/params.h"
#include "brdf/sampling.h"
#include "math/field_error.h"

// A material as a value: an analytic model of the library at given parameters, a model read
// from a file at given parameters, or a measured table with its channel and lookup. A material
// never changes once made (withParams makes another); copies share one instance of the model,
// which any number of states and threads may evaluate (see evaluate()).
//
// Parameters are given as typed (name, value) pairs, a name being a declared name or an alias,
// the value in the user's units (the declaration's, brdf/params.h). A value is held as the float
// nearest it (a double rounds once, as numpy's float32 conversion does); an integer parameter
// takes whole values only. Every check of the companion's --param holds: the box of the
// parameter whatever the others are, then the model's clamps, which must leave every value
// (given or start) as it is.
struct namedValue {
    std::string name;
    double value;
};

class material {
  public:
    enum class source { model, modelFile, measured };

    source kind() const { return kind_; }
    // The model's --model name; a model file's name is its label; "measured" for a table.
    std::string name() const;
    const std::string& path() const { return path_; }  // a file's path, else empty
    // The declaration, null for a measured table.
    const modelParams* declaration() const { return instance_->params(); }
    // Each declared parameter's held value, in declaration order (in the user's units).
    std::vector<float> values() const;
    // The parameters as given, each under its declared name, in the order given.
    const std::vector<namedValue>& given() const { return given_; }
    // The measured table, its channel and lookup; null table for the other kinds.
    const std::shared_ptr<const merlTable>& table() const { return table_; }
    merlChannel channel() const { return channel_; }
    merlLookup lookup() const { return lookup_; }
    // The model's parameter line, "LABEL : NAME=VALUE ..." (thread-safe: a copy's own).
    std::string parameterLine() const;

    // The shared instance, for reading (lobe(), params(), threads()).
    const brdf& model() const { return *instance_; }
    // A new instance in the same state, owned by the caller: a viewer's cycle, a thread's own.
    std::unique_ptr<brdf> newInstance() const;
    // The instance an evaluation uses: evaluate(f) calls f(brdf&) with it, under the material's
    // lock for a model that one thread at a time may evaluate (frThreads::one), freely otherwise.
    template <class F>
    void evaluate(F&& f) const {
        if (instance_->threads() == frThreads::one) {
            std::lock_guard<std::mutex> hold(*serial_);
            f(*instance_);
        } else {
            f(*instance_);
        }
    }
    // The threads the analyses may take for it: 0 (every core) unless fr runs on one thread.
    unsigned analysisThreads() const { return instance_->threads() == frThreads::one ? 1 : 0; }

    // The importance sampler of the material (analysis/sampling.h, samplerFor): the model's own
    // or one tabulated from fr, made on the first call and then shared by every copy, on any
    // thread. A sampler is a value of the material's parameters, so withParams makes its own.
    std::shared_ptr<const brdfSampler> sampler() const;

    // The material of another set of parameters: changes replace the given values of the same
    // parameter, the rest stay. A measured table takes no parameters.
    std::optional<fieldError> withParams(const std::vector<namedValue>& changes,
                                         material& out) const;

    // Builders: the material, or what is wrong.
    friend std::optional<fieldError> makeModel(const std::string& name,
                                               const std::vector<namedValue>& params,
                                               material& out);
    friend std::optional<fieldError> makeFileMaterial(const modelFileLoad& file,
                                                      const std::string& path,
                                                      const std::vector<namedValue>& params,
                                                      material& out);
    friend material makeMeasured(std::shared_ptr<const merlTable> table, merlChannel channel,
                                 merlLookup lookup, const std::string& path);

    // A material around an instance made elsewhere (a fixture, a model the caller built), with
    // its parameters as the instance holds them.
    static material wrap(std::shared_ptr<brdf> instance, source kind, const std::string& path);

  private:
    // A material of kind from a fresh instance of make with params set, each given parameter
    // kept under its declared name; or what is wrong with params.
    static std::optional<fieldError> declared(std::function<std::unique_ptr<brdf>()> make,
                                              const std::vector<namedValue>& params, source kind,
                                              const std::string& path, material& out);

    source kind_ = source::model;
    std::shared_ptr<brdf> instance_;
    std::function<std::unique_ptr<brdf>()> make_;  // a fresh instance at the start values
    std::vector<namedValue> given_;
    std::string path_;
    std::shared_ptr<const merlTable> table_;
    merlChannel channel_ = merlChannel::lum;
    merlLookup lookup_ = merlLookup::linear;
    std::shared_ptr<std::mutex> serial_ = std::make_shared<std::mutex>();
    // Made at most once for all copies: a tabulated sampler takes some tenths of a second.
    struct samplerSlot {
        std::once_flag made;
        std::shared_ptr<const brdfSampler> sampler;
    };
    std::shared_ptr<samplerSlot> sampler_ = std::make_shared<samplerSlot>();
};

std::optional<fieldError> makeModel(const std::string& name, const std::vector<namedValue>& params,
                                    material& out);
std::optional<fieldError> makeFileMaterial(const modelFileLoad& file, const std::string& path,
                                           const std::vector<namedValue>& params, material& out);
material makeMeasured(std::shared_ptr<const merlTable> table, merlChannel channel,
                      merlLookup lookup, const std::string& path);

// Sets params on a model instance with the checks above, in the order given: the typed core of
// --param. On an error the instance may be half set.
std::optional<fieldError> setModelParams(brdf& model, const std::vector<namedValue>& params);

// The model names of the library, in cycle order, '|'-separated: what an unknown name's error
// accepts.
std::string libraryModelNames();

#endif
