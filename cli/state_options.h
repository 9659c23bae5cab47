#ifndef LOBESCOPE_CLI_STATE_OPTIONS_H
#define LOBESCOPE_CLI_STATE_OPTIONS_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brdf/params.h"
#include "core/state.h"
#include "viewer/camera.h"

namespace CLI {
class App;
}

// The viewer state every subcommand starts from, as options: one table of names, ranges and
// defaults. A default is the viewer's start state (what camera's constructor sets), so the
// table states ranges only and reads the defaults from a start viewer. The models and their
// parameters are not in it: --model and --param read the models' own declarations
// (brdf/params.h).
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

// One state option other than --param: how it is shown and how its text sets the state. apply
// gets the text as given and a camera holding the start state with the options before it
// applied; it returns false with a one-line message (no program name, no newline) naming the
// option and what it accepts.
struct stateOption {
    std::string name;      // without "--"
    std::string typeName;  // the value's name in the help, e.g. NUMBER
    std::string help;      // with the range and the default
    std::function<bool(const std::string& text, camera& cam, std::string& error)> apply;
    // once: a value, given at most once; flag: no value (apply gets ""), at most once;
    // repeated: a value each time it is given, applied in the order given.
    enum class form { once, flag, repeated };
    form takes = form::once;
};

// Every state option, in the order the help lists them: --model, the measured file's --merl,
// --channel and --lookup (cli/measured_option.h), the numeric ones (below),
// --view, --lobe and --size. An option that sets the state in a new way (a model read from a
// file, say) is added here before any subcommand's options are made, and every subcommand
// takes it from then on; --param is handled apart, after all of these.
std::vector<stateOption>& stateOptions();

// A check of the whole state, run by applyState after every option and --param: for options
// that depend on one another whatever their order (it reads them from args). Returns false with
// a one-line message as an option's apply does.
using stateCheck = std::function<bool(const stateArgs& args, camera& cam, std::string& error)>;
std::vector<stateCheck>& stateChecks();

// An apply or check that fails on an input an option names (a file that cannot be read) rather
// than on the command line calls this: the failure is then not a usage error (status 2) but a
// failure (status 1). applyState clears it when it starts.
void markInputFailure();
bool stateFailedOnInput();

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

// Sets the state args describes on cam, which holds the start state (a new camera) and has the
// offered models in its cycle (newStateViewer adds them): the options
// in the order given, then a measured model (applyMeasured, cli/measured_option.h), then the
// parameters of the model chosen. False with a one-line message
// in error when any input is wrong; cam may then be half set.
bool applyState(const stateArgs& args, camera& cam, std::string& error);

// A new viewer made without GL (camera::withoutGpu) with a new instance of every offered model
// beyond its own four in its cycle, in the order offered, holding the state args describe, or
// null with the message in error. Freeing it frees the models its constructor made; the added
// ones, a measured model and a material B belong to the process and live until it ends.
struct freeStateViewer {
    void operator()(camera* cam) const;
};
using stateViewer = std::unique_ptr<camera, freeStateViewer>;
stateViewer newStateViewer(const stateArgs& args, std::string& error);

// The state args describe checked against the command line before any measured file is read:
// a measured model named by an option stands in unread (cli/measured_option.h,
// deferFileContents). A model file is read, after every option's own text is checked, since
// its parameters are checked against what it declares (a bad file marks an input failure,
// stateFailedOnInput). False with the message of the first wrong option. width and height,
// when given, get the window size of the state.
bool checkStateArgs(const stateArgs& args, std::string& error, int* width = nullptr,
                    int* height = nullptr);

// The paths of the files the state options read (those whose value is a FILE).
std::vector<std::string> inputFiles(const stateArgs& args);

// The numeric state options one value of which a sweep may step: a name of the table below
// (incident, cut, cone, scale, turn, tilt, distance), or a parameter name of the chosen model.
struct scalarOption {
    const char* name;
    const char* help;
    float camera::*field;
    float lowest, highest;  // inclusive
    const char* range;      // the range as the messages and the help state it
};
const std::vector<scalarOption>& scalarOptions();

// The models the companion offers, in its cycle order: the library's (brdf/registry.h),
// to which a program may append its own (a model read from a file) before it makes a viewer.
// --model, --compare-model, --param and the help read these.
std::vector<offeredModel>& offeredModels();
const offeredModel* findOfferedModel(const std::string& name);

#endif
