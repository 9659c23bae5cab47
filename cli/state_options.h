#ifndef LOBESCOPE_CLI_STATE_OPTIONS_H
#define LOBESCOPE_CLI_STATE_OPTIONS_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/model_file.h"
#include "brdf/params.h"
#include "core/state.h"
#include "viewer/camera.h"

namespace CLI {
class App;
}

// The viewer state every subcommand starts from, as options: one fixed table, made once from
// the core's declarations. The view's fields, their ranges and defaults are the core's
// (core/state.h: numberFields, choiceWords, a start viewState); the models and their
// parameters are the models' own declarations (brdf/params.h), which --model and --param read.
// Text goes to typed values, the core checks them, and the companion words what the core
// finds wrong in its own option terms. Nothing here is shared between two parses: what one
// reads and makes is held by its command (stateFiles) and its viewers (stateViewer).
//
// Numbers are read by readFloat (math/number_text.h): the nearest float of the decimal given,
// the precision the viewer holds them in, and it is that float that must lie in the range.
// Nothing is clamped: a value outside its range, or one the model's own clamps would change, is
// an error naming the option and the accepted range.

// The options as given on the command line, still as text, in the order given.
struct stateArgs {
    std::vector<std::pair<std::string, std::string>> given;  // option name without "--", text
    std::vector<std::string> params;                         // each NAME=VALUE
};

// What reading the state came to: ok, or the one-line message (no program name, no newline)
// and whether the command line is wrong (usage, status 2) or a file an option names could not
// be read (failure, status 1).
struct stateStatus {
    enum class kind { ok, usage, failure };
    kind what = kind::ok;
    std::string message;
    bool ok() const { return what == kind::ok; }
};

// The files the state options name, as one command reads them: each read on first use and kept
// for that command's viewers (a sweep makes one per step), with the measured models made from
// them. A command holds its own, so two commands, or two parses, share nothing.
class stateFiles {
  public:
    const merlLoad& merl(const std::string& path);
    const modelFileLoad& modelFile(const std::string& path);
    // One measured model per file, channel and lookup for every viewer of the command: a model
    // keeps no state between evaluations, and its luminance table alone is 5.8 MB. Null when
    // the file is bad (merl says why).
    std::shared_ptr<brdf> measured(const std::string& path, merlChannel channel, merlLookup lookup);

  private:
    std::map<std::string, merlLoad> merl_;
    std::map<std::string, modelFileLoad> modelFiles_;
    std::map<std::tuple<std::string, merlChannel, merlLookup>, std::shared_ptr<brdf>> measured_;
};

// A viewer made without GL (camera::withoutGpu) holding a state, with every model it shows:
// its own four, freed with it, and the instances beyond them (the offered models of its cycle,
// a model file's, material B, a measured model), kept as long as it is.
struct freeStateViewer {
    void operator()(camera* cam) const;
};
struct stateViewer {
    std::unique_ptr<camera, freeStateViewer> cam;
    std::vector<std::shared_ptr<brdf>> models;
    fileModel* modelFile = nullptr;         // material A's, when --model-file gives it
    fileModel* compareModelFile = nullptr;  // material B's, when --compare-model-file gives it

    explicit operator bool() const { return cam != nullptr; }
    camera& operator*() const { return *cam; }
    camera* operator->() const { return cam.get(); }
};

// One application of the state options to a viewer: what an option's apply sets and reads.
struct stateBuild {
    stateViewer& viewer;
    stateFiles& files;
    // False while a command line is checked before any measured file is read: a measured model
    // then stands in unread, and nothing is evaluated in such a state.
    bool readMeasured;
    // Set by an apply that fails on a file an option names rather than on the command line.
    bool failedOnInput = false;
    // The view's own fields as the options so far set them; the camera takes them once all
    // are applied (the materials are set on the camera as they come).
    viewState view = viewState();

    camera& cam() const { return *viewer.cam; }
    // A model the viewer shows, kept as long as it is.
    brdf* keep(std::shared_ptr<brdf> model);
};

// One state option other than --param: how it is shown and how its text sets the state. An
// option of the view's own fields has a setView, which reads the text into its typed field of
// a view state (cli/view_options.h); any other has an apply, which gets the build, whose camera
// holds the start state with the options before it applied. Either returns false with a
// one-line message (no program name, no newline) naming the option and what it accepts.
struct stateOption {
    std::string name;      // without "--"
    std::string typeName;  // the value's name in the help, e.g. NUMBER
    std::string help;      // with the range and the default
    std::function<bool(const std::string& text, stateBuild& build, std::string& error)> apply =
        nullptr;
    // once: a value, given at most once; flag: no value (apply gets ""), at most once;
    // repeated: a value each time it is given, applied in the order given.
    enum class form { once, flag, repeated };
    form takes = form::once;
    std::function<bool(const std::string& text, viewState& s, std::string& error)> setView =
        nullptr;
};

// Every state option, in the order the help lists them, made once: --model, the measured
// file's --merl, --channel and --lookup (cli/measured_option.h), the numbers, --view, --lobe
// and --size (cli/view_options.h), material B (cli/compare_options.h), --weight and --log, then
// the model files' (cli/model_file_option.h). --param is handled apart, after all of these.
const std::vector<stateOption>& stateOptions();

// Sets the parameters params (each NAME=VALUE, NAME a declared name or alias) on model, with the
// names, ranges and checks of --param, all read from the model's declaration; the messages name
// the option (without "--"). Parameters not given keep the model's values, which must pass its
// clamps too. False with a message for a model without a declaration.
bool applyModelParams(brdf& model, const std::vector<std::string>& params,
                      const std::string& option, std::string& error);

// A new instance of the offered model called name (findOfferedModel) with the parameters params,
// set as applyModelParams sets them, or null with the one-line message: an unknown name is
// reported as the option modelOption, the parameters as paramOption. Each call makes a model of
// its own, owned by the caller (material B, a script's model).
std::unique_ptr<brdf> newOfferedModel(const std::string& name,
                                      const std::vector<std::string>& params,
                                      const std::string& modelOption,
                                      const std::string& paramOption, std::string& error);

// Adds every state option and --param to app, filling args.
void addStateOptions(CLI::App& app, stateArgs& args);

// A new viewer with a new instance of every offered model beyond its own four in its cycle, in
// the order offered, holding the state args describe: the options in the order given, then
// the checks that join several of them (the model's source, its parameters, material B) and
// --scale auto. The files are read through files. A null viewer and the status when any input
// is wrong.
stateViewer newStateViewer(const stateArgs& args, stateFiles& files, stateStatus& status);

// The state args describe checked against the command line before any measured file is read
// (a measured model stands in unread). A model file is read, after every option's own text is
// checked, since its parameters are checked against what it declares: a bad one is a failure.
// width and height, when given, get the window size of the state.
stateStatus checkStateArgs(const stateArgs& args, stateFiles& files, int* width = nullptr,
                           int* height = nullptr);

// The paths of the files the state options read (those whose value is a FILE).
std::vector<std::string> inputFiles(const stateArgs& args);

// The last text given for an option (without "--"), or null.
const std::string* lastGiven(const stateArgs& args, const std::string& name);

// The models the companion offers, in its cycle order: the library's (brdf/registry.h),
// to which a program may append its own (a model read from a file) before it makes a viewer.
// --model, --compare-model, --param and the help read these.
std::vector<offeredModel>& offeredModels();
const offeredModel* findOfferedModel(const std::string& name);

#endif
