#include "cli/state_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <vector>

#include "brdf/registry.h"
#include "cli/compare_options.h"
#include "cli/measured_option.h"
#include "cli/model_file_option.h"
#include "cli/view_options.h"
#include "math/number_text.h"
#include "viewer/sampling.h"
#include "viewer/state_camera.h"

namespace {

// ---- the models ----

// The viewer's own four, then the models added to its cycle.
std::vector<brdf*> cycleOf(camera& cam) {
    std::vector<brdf*> models = {cam.lambert, cam.phong, cam.cook, cam.orenNayar};
    models.insert(models.end(), cam.addedModels.begin(), cam.addedModels.end());
    return models;
}

brdf* cycleModelNamed(camera& cam, const std::string& name) {
    for (brdf* m : cycleOf(cam))
        if (m->params() && m->params()->name == name) return m;
    return nullptr;
}

// Every offered model the viewer does not have yet joins its cycle, in the order offered.
void addOfferedModels(stateViewer& viewer) {
    for (const offeredModel& m : offeredModels()) {
        if (cycleModelNamed(*viewer, m.params->name)) continue;
        viewer.models.push_back(m.make());
        viewer->addedModels.push_back(viewer.models.back().get());
    }
}

std::string modelNames() {
    std::string s;
    for (const offeredModel& m : offeredModels()) s += (s.empty() ? "" : "|") + m.params->name;
    return s;
}

std::string paramNames(const modelParams& decl) {
    std::string s;
    for (const paramDecl& p : decl.params) s += (s.empty() ? "" : ", ") + p.name;
    for (const modelParams::group& g : decl.groups) s += ", " + g.name;
    return s;
}

}  // namespace

std::vector<offeredModel>& offeredModels() {
    static std::vector<offeredModel> models = libraryModels().models();
    return models;
}

const offeredModel* findOfferedModel(const std::string& name) {
    for (const offeredModel& m : offeredModels())
        if (m.params->name == name) return &m;
    return nullptr;
}

namespace {

std::string shown(const std::string& option, const std::string& text) {
    return "--" + option + " '" + text + "'";
}

// --scale auto: the scale at which the largest value the disk shows (weighted as the views
// weigh it, before any log mapping) is 1; 1 when that value is 0, and held inside the range.
void autoScale(camera& cam) {
    const bool log = cam.display.log;
    cam.display.log = false;
    cam.brdfScale = 1;
    std::vector<float> values;
    const double largest = sampleAreaDisk(cam, values);
    cam.display.log = log;
    if (!(largest > 0)) return;
    const numberField& range = *findNumberField("scale");
    cam.brdfScale = static_cast<float>(
        std::min<double>(range.highest, std::max<double>(range.lowest, 1 / largest)));
}

// A parameter's value as the model now holds it, in the user's units, as text: a change of the
// held value is a change of this text.
std::string heldText(const paramDecl& p, const brdf& model) {
    if (p.kind == paramKind::integer) return std::to_string(static_cast<long long>(p.get(model)));
    return floatText(p.get(model));
}

// A value that is no number at all (empty, a blank, a word) is named as such, not as a value
// outside the range.
std::string malformed(const std::string& option, const std::string& given, const std::string& text,
                      bool integer) {
    return shown(option, given + "=" + text) + ": malformed value for " + given + "; expected " +
           (integer ? "an integer" : "a decimal number");
}

// Reads the value and checks it against the parameter's box, the range whatever the other
// parameters are; a bound that depends on another parameter is checked by clampsKeep once all
// are set. An integer is read as one, and every integer of the box survives the float the
// declaration passes it through (the box ends at 2^24 at most).
bool setParam(const modelParams& decl, std::size_t i, const std::string& given,
              const std::string& text, brdf& model, const std::string& option, std::string& error) {
    const paramDecl& p = decl.params[i];
    const paramInterval box = paramBox(decl, i);
    // A group's name (ggx's alpha) is wrong under that name.
    const std::string& called = decl.indexOf(given) < 0 ? given : p.name;
    const std::string what = shown(option, given + "=" + text) + ": " + decl.name + "'s " + called +
                             " must be " + paramRangeText(decl, i);
    if (p.kind == paramKind::integer) {
        long long n = 0;
        if (!readInteger(text, n)) {
            error = malformed(option, given, text, true);
            return false;
        }
        if (n < static_cast<long long>(box.lowest) || n > static_cast<long long>(box.highest)) {
            error = what;
            return false;
        }
        p.set(model, static_cast<float>(n));
        return true;
    }
    float v = 0;
    if (!readFloat(text, v)) {
        error = malformed(option, given, text, false);
        return false;
    }
    if (!(v >= box.lowest && v <= box.highest)) {
        error = what;
        return false;
    }
    p.set(model, v);
    return true;
}

// Applies the model's clamps (changeParam on a parameter number no model has steps nothing,
// or adds zero for Lambert, and then clamps every parameter) and fails when they change a
// value, given or start, that is now held.
bool clampsKeep(const modelParams& decl, brdf& model, const std::vector<std::string>& given,
                const std::string& option, std::string& error) {
    std::vector<std::string> before;
    for (const paramDecl& p : decl.params) before.push_back(heldText(p, model));
    model.changeParam(0, 0.0f);
    for (std::size_t i = 0; i < decl.params.size(); ++i) {
        const paramDecl& p = decl.params[i];
        const std::string after = heldText(p, model);
        if (after == before[i]) continue;
        const bool wasGiven = !given[i].empty();
        error = (wasGiven ? shown(option, given[i])
                          : std::string(p.name) + "=" + before[i] + " (its start value)") +
                ": " + decl.name + "'s " + p.name + " must be " + paramRangeText(decl, i) +
                "; the model would change it to " + after;
        return false;
    }
    return true;
}

bool applyParams(const modelParams& decl, brdf& model, const std::vector<std::string>& params,
                 const std::string& option, std::string& error) {
    std::vector<std::string> given(decl.params.size());  // each NAME=VALUE as given
    for (const std::string& arg : params) {
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            error = shown(option, arg) + ": expected NAME=VALUE";
            return false;
        }
        const std::string name = arg.substr(0, eq), text = arg.substr(eq + 1);
        // A group's name (ggx's alpha) sets each of its parameters.
        const std::vector<std::size_t> named = decl.indicesOf(name);
        if (named.empty()) {
            error = shown(option, arg) + ": " + decl.name + " has no parameter '" + name +
                    "'; its parameters are " + paramNames(decl);
            return false;
        }
        for (const std::size_t i : named) {
            if (!given[i].empty()) {
                error = shown(option, arg) + ": " + decl.params[i].name + " is given twice";
                return false;
            }
            given[i] = arg;
            if (!setParam(decl, i, name, text, model, option, error)) return false;
        }
    }
    return clampsKeep(decl, model, given, option, error);
}

std::string unknownModel(const std::string& option, const std::string& text) {
    return shown(option, text) + ": unknown model; expected one of " + modelNames();
}

bool setModel(const std::string& text, stateBuild& b, std::string& error) {
    brdf* model = findOfferedModel(text) ? cycleModelNamed(b.cam(), text) : nullptr;
    if (!model) {
        error = unknownModel("model", text);
        return false;
    }
    b.cam().currentModel = model;
    return true;
}

std::vector<stateOption> allOptions() {
    std::vector<stateOption> table = {
        {"model", "NAME",
         "reflectance model: " + modelNames() + " (default " + viewState().a.name() + ")",
         setModel}};
    for (auto rows : {measuredOptions, numberOptions, layoutOptions, environmentOptions,
                      compareOptions, displayOptions, modelFileOptions})
        for (stateOption& o : rows()) table.push_back(std::move(o));
    return table;
}

}  // namespace

const std::vector<stateOption>& stateOptions() {
    static const std::vector<stateOption> table = allOptions();
    return table;
}

brdf* stateBuild::keep(std::shared_ptr<brdf> model) {
    viewer.models.push_back(std::move(model));
    return viewer.models.back().get();
}

const merlLoad& stateFiles::merl(const std::string& path) {
    auto found = merl_.find(path);
    if (found == merl_.end()) found = merl_.emplace(path, loadMerlFile(path)).first;
    return found->second;
}

const modelFileLoad& stateFiles::modelFile(const std::string& path) {
    auto found = modelFiles_.find(path);
    if (found == modelFiles_.end()) found = modelFiles_.emplace(path, loadModelFile(path)).first;
    return found->second;
}

std::shared_ptr<brdf> stateFiles::measured(const std::string& path, merlChannel channel,
                                           merlLookup lookup) {
    std::shared_ptr<brdf>& model = measured_[{path, channel, lookup}];
    if (!model && merl(path))
        model = std::make_shared<rMeasured>(merl(path).table, channel, lookup);
    return model;
}

const std::string* lastGiven(const stateArgs& args, const std::string& name) {
    const std::string* text = nullptr;
    for (const auto& [option, value] : args.given)
        if (option == name) text = &value;
    return text;
}

bool applyModelParams(brdf& model, const std::vector<std::string>& params,
                      const std::string& option, std::string& error) {
    const modelParams* decl = model.params();
    if (!decl) {
        error = "the model has no parameter declaration";
        return false;
    }
    return applyParams(*decl, model, params, option, error);
}

std::unique_ptr<brdf> newOfferedModel(const std::string& name,
                                      const std::vector<std::string>& params,
                                      const std::string& modelOption,
                                      const std::string& paramOption, std::string& error) {
    const offeredModel* maker = findOfferedModel(name);
    if (!maker) {
        error = unknownModel(modelOption, name);
        return nullptr;
    }
    std::unique_ptr<brdf> model = maker->make();
    if (!applyModelParams(*model, params, paramOption, error)) return nullptr;
    return model;
}

namespace {

// The options in the order given, then what joins several of them, on the finished state.
bool applyState(const stateArgs& args, stateBuild& b, std::string& error) {
    camera& cam = b.cam();
    for (const auto& [name, text] : args.given) {
        const stateOption* option = nullptr;
        for (const auto& o : stateOptions())
            if (o.name == name) option = &o;
        if (!option) {
            error = "--" + name + ": not a state option";
            return false;
        }
        const bool applied =
            option->setView ? option->setView(text, b.view, error) : option->apply(text, b, error);
        if (!applied) return false;
    }
    // The environment's file is read with the measured ones, once the command line is checked.
    if (b.readMeasured) {
        if (const std::optional<fieldError> e = loadEnvironmentOf(b.view)) {
            error = e->detail;
            b.failedOnInput = true;
            return false;
        }
    }
    setCameraView(b.view, cam);
    if (!applyMeasured(args, b, error)) return false;
    // A model without declared parameters is a measured one.
    if (const modelParams* decl = cam.currentModel->params()) {
        if (!applyParams(*decl, *cam.currentModel, args.params, "param", error)) return false;
    } else if (!measuredParamsOk(args.params, error)) {
        return false;
    }
    // Material B and the model's source, whatever the current model is.
    if (!applyCompare(args, b, error) || !checkModelFile(args, error)) return false;
    if (b.view.autoScale && b.readMeasured) autoScale(cam);
    return true;
}

stateViewer buildViewer(const stateArgs& args, stateFiles& files, bool readMeasured,
                        stateStatus& status) {
    stateViewer viewer;
    viewer.cam.reset(new camera(1024, 512, camera::withoutGpu()));
    addOfferedModels(viewer);
    viewer->display.markOverflow = true;
    stateBuild build{viewer, files, readMeasured};
    std::string error;
    if (applyState(args, build, error)) {
        status = {};
        return viewer;
    }
    status = {build.failedOnInput ? stateStatus::kind::failure : stateStatus::kind::usage, error};
    return {};
}

}  // namespace

void freeStateViewer::operator()(camera* cam) const {
    // The models the viewer's constructor made for it (named one by one: a viewer may be freed
    // by a static's destructor after the model table is gone); the others are the holder's.
    delete cam->lambert;
    delete cam->phong;
    delete cam->cook;
    delete cam->orenNayar;
    delete cam;
}

stateViewer newStateViewer(const stateArgs& args, stateFiles& files, stateStatus& status) {
    return buildViewer(args, files, true, status);
}

stateStatus checkStateArgs(const stateArgs& args, stateFiles& files, int* width, int* height) {
    stateStatus status;
    const stateViewer viewer = buildViewer(args, files, false, status);
    if (viewer && width) *width = viewer->width;
    if (viewer && height) *height = viewer->height;
    return status;
}

std::vector<std::string> inputFiles(const stateArgs& args) {
    std::vector<std::string> files;
    for (const auto& [name, text] : args.given) {
        for (const auto& o : stateOptions())
            if (o.name == name && o.typeName == "FILE") files.push_back(text);
        // The environment is a file unless it is one of the words or a constant.
        viewState s;
        s.environment = text;
        if (name == "environment" && environmentLit(s) && text != "default" &&
            text.compare(0, 9, "constant:") != 0)
            files.push_back(text);
    }
    return files;
}

void addStateOptions(CLI::App& app, stateArgs& args) {
    for (const auto& o : stateOptions()) {
        const std::string name = o.name;
        if (o.takes == stateOption::form::flag) {
            // A flag takes no value: --log=3 or --log=false is an error, not a count; and like
            // every option of one value it is given at most once.
            app.add_flag_function(
                   "--" + name,
                   [&args, name](std::int64_t count) {
                       if (count > 1)
                           throw CLI::ArgumentMismatch::AtMost("--" + name, 1,
                                                               static_cast<std::size_t>(count));
                       args.given.emplace_back(name, "");
                   },
                   o.help)
                ->disable_flag_override();
            continue;
        }
        if (o.takes == stateOption::form::repeated) {
            // Each occurrence is its own value, as with --param.
            app.add_option(
                   "--" + name,
                   [&args, name](const CLI::results_t& texts) {
                       for (const std::string& text : texts) args.given.emplace_back(name, text);
                       return true;
                   },
                   o.help)
                ->type_name(o.typeName)
                ->expected(1, CLI::detail::expected_max_vector_size)
                ->allow_extra_args(false);
            continue;
        }
        app.add_option_function<std::string>(
               "--" + name,
               [&args, name](const std::string& text) { args.given.emplace_back(name, text); },
               o.help)
            ->type_name(o.typeName);
    }
    std::string paramHelp = "a model parameter, repeatable:";
    for (const offeredModel& m : offeredModels()) {
        const modelParams& decl = *m.params;
        paramHelp += " " + decl.name;
        for (std::size_t i = 0; i < decl.params.size(); ++i)
            paramHelp +=
                std::string(i ? ", " : " ") + decl.params[i].name + " " + paramRangeText(decl, i);
        paramHelp += ";";
    }
    paramHelp += " default: the model's start value";
    app.add_option("--param", args.params, paramHelp)
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
}
