#include "cli/state_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cfloat>
#include <memory>
#include <vector>

#include "brdf/registry.h"
#include "cli/measured_option.h"
#include "math/number_text.h"
#include "viewer/sampling.h"

namespace {

const camera& startState() {
    // The viewer's start state, read for the defaults the help shows; kept for the process.
    static const camera* start = new camera(1024, 512, camera::withoutGpu());
    return *start;
}

// ---- the table of numeric options ----

const std::vector<scalarOption> scalarTable = {
    {"incident", "light's polar angle from the normal, degrees", &camera::incidentTheta, 0, 90,
     "[0, 90]"},
    // Below 1 is a state the viewer's drag never reaches but a figure may want; 1e6 keeps every
    // analytic model's largest value, about 3e6 for Phong at n = 2^24, far inside the float
    // range once scaled.
    {"scale", "display scale of the BRDF values, or auto (the disk's largest value shown as 1)",
     &camera::brdfScale, 1e-6f, 1e6f, "[1e-06, 1e+06] or auto"},
    {"cut", "angle of the vertical cut plane, degrees", &camera::cutPlaneAngle, -90, 90,
     "[-90, 90]"},
    {"cone", "polar angle of the cylinder plot's cone, degrees", &camera::cylPlaneAngle, 1, 90,
     "[1, 90]"},
    {"turn", "3D view's turn about the normal, degrees", &camera::viewRotZ, -FLT_MAX, FLT_MAX,
     "any finite number"},
    {"tilt", "3D view's tilt about x, degrees", &camera::viewRotX, -150, -1, "[-150, -1]"},
    {"distance", "3D eye's distance from the origin", &camera::viewDistance, 0.5f, 10, "[0.5, 10]"},
};

// ---- the models ----

// The instances of the offered models each viewer adds to its cycle: a viewer's models live as
// long as it does, until the process ends.
std::vector<std::unique_ptr<brdf>>& addedInstances() {
    static std::vector<std::unique_ptr<brdf>> instances;
    return instances;
}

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
void addOfferedModels(camera& cam) {
    for (const offeredModel& m : offeredModels()) {
        if (cycleModelNamed(cam, m.params->name)) continue;
        addedInstances().push_back(m.make());
        cam.addedModels.push_back(addedInstances().back().get());
    }
}

// ---- the other choices ----

struct choiceValue {
    const char* name;
    void (*set)(camera&);
};

const std::vector<choiceValue> viewValues = {
    {"plots", [](camera& c) { c.leftView = false; }},
    {"3d", [](camera& c) { c.leftView = true; }},
};

const std::vector<choiceValue> lobeValues = {
    {"both", [](camera& c) { c.wireframeMode = 2; }},
    {"wire", [](camera& c) { c.wireframeMode = 0; }},
    {"solid", [](camera& c) { c.wireframeMode = 1; }},
};

template <class T>
std::string namesOf(const std::vector<T>& values) {
    std::string s;
    for (const auto& v : values) s += (s.empty() ? "" : "|") + std::string(v.name);
    return s;
}

std::string modelNames() {
    std::string s;
    for (const offeredModel& m : offeredModels()) s += (s.empty() ? "" : "|") + m.params->name;
    return s;
}

std::string paramNames(const modelParams& decl) {
    std::string s;
    for (const paramDecl& p : decl.params) s += (s.empty() ? "" : ", ") + p.name;
    return s;
}

}  // namespace

const std::vector<scalarOption>& scalarOptions() {
    return scalarTable;
}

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
    for (const scalarOption& o : scalarTable) {
        if (o.field != &camera::brdfScale) continue;
        cam.brdfScale = static_cast<float>(
            std::min<double>(o.highest, std::max<double>(o.lowest, 1 / largest)));
    }
}

bool setScalar(const scalarOption& o, const std::string& text, camera& cam, std::string& error) {
    if (o.field == &camera::brdfScale && text == "auto") return true;  // set by autoScale
    float v = 0;
    if (!readFloat(text, v)) {
        error = shown(o.name, text) + ": not a finite decimal number; " + o.name + " is " + o.range;
        return false;
    }
    if (!(v >= o.lowest && v <= o.highest)) {
        error = shown(o.name, text) + ": outside the range of " + o.name + ", " + o.range;
        return false;
    }
    cam.*o.field = v;
    return true;
}

// Whole decimal digits, no sign: the sides of --size.
bool readSide(const std::string& text, int& side) {
    if (text.empty() || text.size() > 6) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    long long read = 0;
    if (!readInteger(text, read)) return false;
    side = static_cast<int>(read);  // six digits at most
    return true;
}

bool setSize(const std::string& text, camera& cam, std::string& error) {
    const std::string range = "WIDTHxHEIGHT, each in [" + std::to_string(minWindowSide) + ", " +
                              std::to_string(maxWindowSide) + "] pixels, the width even";
    const std::size_t x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !readSide(text.substr(0, x), w) ||
        !readSide(text.substr(x + 1), h)) {
        error = shown("size", text) + ": expected " + range;
        return false;
    }
    if (w < minWindowSide || w > maxWindowSide || h < minWindowSide || h > maxWindowSide ||
        w % 2 != 0) {
        error = shown("size", text) + ": outside " + range;
        return false;
    }
    cam.width = static_cast<uint16_t>(w);
    cam.height = static_cast<uint16_t>(h);
    return true;
}

bool setChoice(const char* option, const std::vector<choiceValue>& values, const std::string& text,
               camera& cam, std::string& error) {
    for (const auto& v : values) {
        if (text == v.name) {
            v.set(cam);
            return true;
        }
    }
    error = shown(option, text) + ": expected one of " + namesOf(values);
    return false;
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
    const std::string what = shown(option, given + "=" + text) + ": " + decl.name + "'s " + p.name +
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
        const int i = decl.indexOf(name);
        if (i < 0) {
            error = shown(option, arg) + ": " + decl.name + " has no parameter '" + name +
                    "'; its parameters are " + paramNames(decl);
            return false;
        }
        if (!given[i].empty()) {
            error = shown(option, arg) + ": " + decl.params[i].name + " is given twice";
            return false;
        }
        given[i] = arg;
        if (!setParam(decl, i, name, text, model, option, error)) return false;
    }
    return clampsKeep(decl, model, given, option, error);
}

std::string unknownModel(const std::string& option, const std::string& text) {
    return shown(option, text) + ": unknown model; expected one of " + modelNames();
}

std::string modelNameOf(const camera& cam) {
    const modelParams* decl = cam.currentModel->params();
    return decl ? decl->name : "";
}

std::vector<stateOption> builtInOptions() {
    const camera& start = startState();
    std::vector<stateOption> table;
    table.push_back({"model", "NAME",
                     "reflectance model: " + modelNames() + " (default " + modelNameOf(start) + ")",
                     [](const std::string& text, camera& cam, std::string& error) {
                         brdf* model =
                             findOfferedModel(text) ? cycleModelNamed(cam, text) : nullptr;
                         if (!model) {
                             error = unknownModel("model", text);
                             return false;
                         }
                         cam.currentModel = model;
                         return true;
                     }});
    for (stateOption& o : measuredOptions()) table.push_back(std::move(o));
    for (const auto& o : scalarTable) {
        table.push_back(
            {o.name, "NUMBER",
             std::string(o.help) + ", " + o.range + " (default " + floatText(start.*o.field) + ")",
             [&o](const std::string& text, camera& cam, std::string& error) {
                 return setScalar(o, text, cam, error);
             }});
    }
    table.push_back({"view", "NAME",
                     "left half: the two plots or the 3D view: " + namesOf(viewValues) +
                         " (default " + (start.leftView ? "3d" : "plots") + ")",
                     [](const std::string& text, camera& cam, std::string& error) {
                         return setChoice("view", viewValues, text, cam, error);
                     }});
    const char* startLobe = start.wireframeMode == 2   ? "both"
                            : start.wireframeMode == 0 ? "wire"
                                                       : "solid";
    table.push_back({"lobe", "NAME",
                     "3D lobe: solid with wireframe, wireframe alone or solid alone: " +
                         namesOf(lobeValues) + " (default " + startLobe + ")",
                     [](const std::string& text, camera& cam, std::string& error) {
                         return setChoice("lobe", lobeValues, text, cam, error);
                     }});
    table.push_back({"size", "WxH",
                     "window size the layout follows, WIDTHxHEIGHT in pixels, each in [" +
                         std::to_string(minWindowSide) + ", " + std::to_string(maxWindowSide) +
                         "], the width even (default " + std::to_string(start.width) + "x" +
                         std::to_string(start.height) + ")",
                     setSize});
    return table;
}

}  // namespace

std::vector<stateOption>& stateOptions() {
    static std::vector<stateOption> table = builtInOptions();
    return table;
}

std::vector<stateCheck>& stateChecks() {
    static std::vector<stateCheck> checks;
    return checks;
}

namespace {
bool inputFailed = false;
}

void markInputFailure() {
    inputFailed = true;
}

bool stateFailedOnInput() {
    return inputFailed;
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

bool applyState(const stateArgs& args, camera& cam, std::string& error) {
    inputFailed = false;
    for (const auto& [name, text] : args.given) {
        const stateOption* option = nullptr;
        for (const auto& o : stateOptions())
            if (o.name == name) option = &o;
        if (!option) {
            error = "--" + name + ": not a state option";
            return false;
        }
        if (!option->apply(text, cam, error)) return false;
    }
    // A drag of the 3D view turns it from these reference angles: they start at the view's.
    cam.viewRotZRef = cam.viewRotZ;
    cam.viewRotXRef = cam.viewRotX;
    if (!applyMeasured(args, cam, error)) return false;
    // A model without declared parameters is a measured one.
    if (const modelParams* decl = cam.currentModel->params()) {
        if (!applyParams(*decl, *cam.currentModel, args.params, "param", error)) return false;
    } else if (!measuredParamsOk(args.params, error)) {
        return false;
    }
    // The checks that join several options (a second material, for one) run last, on the
    // finished state, whatever the current model is.
    for (const stateCheck& check : stateChecks())
        if (!check(args, cam, error)) return false;
    for (auto given = args.given.rbegin(); given != args.given.rend(); ++given) {
        if (given->first != "scale") continue;
        if (given->second == "auto" && !fileContentsDeferred()) autoScale(cam);
        break;
    }
    return true;
}

void freeStateViewer::operator()(camera* cam) const {
    // The models the viewer's constructor made for it (named one by one: a viewer may be freed
    // by a static's destructor after the model table is gone); the models added to its cycle
    // and material B belong to the process (addedInstances, the measured files' models).
    delete cam->lambert;
    delete cam->phong;
    delete cam->cook;
    delete cam->orenNayar;
    delete cam;
}

stateViewer newStateViewer(const stateArgs& args, std::string& error) {
    stateViewer cam(new camera(1024, 512, camera::withoutGpu()));
    addOfferedModels(*cam);
    cam->display.markOverflow = true;
    if (applyState(args, *cam, error)) return cam;
    return nullptr;
}

bool checkStateArgs(const stateArgs& args, std::string& error, int* width, int* height) {
    deferFileContents(true);
    const stateViewer cam = newStateViewer(args, error);
    deferFileContents(false);
    if (cam && width) *width = cam->width;
    if (cam && height) *height = cam->height;
    return cam != nullptr;
}

std::vector<std::string> inputFiles(const stateArgs& args) {
    std::vector<std::string> files;
    for (const auto& [name, text] : args.given)
        for (const auto& o : stateOptions())
            if (o.name == name && o.typeName == "FILE") files.push_back(text);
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
