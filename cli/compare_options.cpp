#include "cli/compare_options.h"

#include <memory>
#include <utility>
#include <vector>

#include "brdf/measured.h"
#include "cli/measured_option.h"
#include "cli/model_file_option.h"
#include "cli/state_options.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source file.
const char* const measuredLabel = "measured";

namespace {

std::string modelNames() {
    std::string s;
    for (const offeredModel& m : offeredModels()) s += (s.empty() ? "" : "|") + m.params->name;
    return s;
}

std::string shown(const std::string& option, const std::string& text) {
    return "--" + option + " '" + text + "'";
}

// The compare options as given: the last of each single one (CLI11 allows each once), every
// --compare-param in order.
struct compareArgs {
    // Null means not given, which differs from given with an empty text. The pointers refer to
    // texts inside stateArgs::given, so a compareArgs must not outlive the stateArgs it came from,
    // nor a change to that list.
    const std::string* model = nullptr;
    const std::string* modelFile = nullptr;
    const std::string* merl = nullptr;
    const std::string* channel = nullptr;
    std::vector<std::string> params;
};

compareArgs compareArgsOf(const stateArgs& args) {
    compareArgs c;
    for (const auto& [name, text] : args.given) {
        if (name == "compare-model") c.model = &text;
        if (name == "compare-model-file") c.modelFile = &text;
        if (name == "compare-merl") c.merl = &text;
        if (name == "compare-channel") c.channel = &text;
        if (name == "compare-param") c.params.push_back(text);
    }
    return c;
}

// A measured model has no parameters, so one per file and channel serves every state (a sweep
// makes one per step); its luminance table alone is 5.8 MB.
bool measuredB(const compareArgs& c, stateBuild& build, std::string& error) {
    merlChannel channel = merlChannel::lum;
    if (c.channel && !parseMerlChannel(*c.channel, channel)) {
        error = shown("compare-channel", *c.channel) + ": expected one of lum|r|g|b";
        return false;
    }
    camera& cam = build.cam();
    cam.display.compareLabel = measuredLabel;
    if (!build.readMeasured) {
        cam.display.compare = cam.lambert;  // a stand-in; the file is read later
        return true;
    }
    if (const merlLoad& file = build.files.merl(*c.merl); !file) {
        error = file.error;
        build.failedOnInput = true;
        return false;
    }
    cam.display.compare = build.keep(build.files.measured(*c.merl, channel, merlLookup::linear));
    return true;
}

bool analyticB(const compareArgs& c, stateBuild& build, std::string& error) {
    // A new instance of the model: B is never one of the viewer's own, so Phong against Phong
    // with another n is two objects.
    std::unique_ptr<brdf> model =
        newOfferedModel(*c.model, c.params, "compare-model", "compare-param", error);
    if (!model) return false;
    build.cam().display.compare = build.keep(std::move(model));
    build.cam().display.compareLabel = nullptr;
    return true;
}

// B read from a file (cli/model_file_option.h): its parameter line names it as any model's does.
bool fileB(const compareArgs& c, stateBuild& build, std::string& error) {
    fileModel* model = newModelFileInstance(*c.modelFile, build, error);
    if (!model || !applyModelParams(*model, c.params, "compare-param", error)) return false;
    build.cam().display.compare = model;
    build.cam().display.compareLabel = nullptr;
    build.viewer.compareModelFile = model;
    return true;
}

// Material B from the compare options, whatever their order among the others.
}  // namespace

bool applyCompare(const stateArgs& args, stateBuild& build, std::string& error) {
    const compareArgs c = compareArgsOf(args);
    if ((c.model != nullptr) + (c.merl != nullptr) + (c.modelFile != nullptr) > 1) {
        error =
            "--compare-model, --compare-model-file and --compare-merl each give material B; "
            "give one of them";
        return false;
    }
    if (!c.params.empty() && !c.model && !c.modelFile) {
        error = shown("compare-param", c.params.front()) +
                ": needs --compare-model NAME, the analytic material B it sets (" + modelNames() +
                "), or --compare-model-file FILE";
        return false;
    }
    if (c.channel && !c.merl) {
        error = shown("compare-channel", *c.channel) +
                ": needs --compare-merl FILE, the measured material B it chooses from";
        return false;
    }
    if (c.merl) return measuredB(c, build, error);
    if (c.model) return analyticB(c, build, error);
    if (c.modelFile) return fileB(c, build, error);
    return true;
}

namespace {

bool noCheckHere(const std::string&, stateBuild&, std::string&) {
    return true;  // checked together by applyCompare
}

}  // namespace

std::vector<stateOption> compareOptions() {
    using form = stateOption::form;
    return {
        {"compare-model", "NAME",
         "material B beside the current one, an analytic model: " + modelNames() +
             " (default none)",
         noCheckHere},
        {"compare-param", "NAME=VALUE",
         "a parameter of B, repeatable, with the names and ranges of --param; needs "
         "--compare-model (default: the model's start value)",
         noCheckHere, form::repeated},
        {"compare-merl", "FILE",
         "material B a measured BRDF file (MERL binary, 90x90x180) (default none)", noCheckHere},
        {"compare-channel", "WORD",
         "the measured B's channel: lum|r|g|b (default lum); needs --compare-merl", noCheckHere},
    };
}

bool noDisplayOptions(const stateArgs& args, const std::string& subcommand, std::string& error) {
    // An option missing from this list would be accepted by albedo and check without having any
    // effect, so a new display option has to be added here as well as to the table.
    static const char* const names[] = {"compare-model",
                                        "compare-model-file",
                                        "compare-param",
                                        "compare-merl",
                                        "compare-channel",
                                        "weight",
                                        "log"};
    // The outer loop follows the given list, so the message names the option that comes first
    // there: with log before weight it names --log.
    for (const auto& given : args.given) {
        for (const char* name : names) {
            if (given.first != name) continue;
            error = "--" + std::string(name) + ": a display option of the views; " + subcommand +
                    " evaluates the model's own fr and takes none";
            return false;
        }
    }
    return true;
}
