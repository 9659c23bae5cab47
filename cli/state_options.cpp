#include "cli/state_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "cli/measured_option.h"
#include "cli/number_text.h"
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

// ---- the models and their parameters ----

enum class paramKind { real, fresnel, exponent };

// One parameter of one model. Reals are the held float itself. Fo is given as the reflectance
// at normal incidence while the model holds its square root: the root of the float Fo, taken in
// double and rounded once, must not exceed the model's limit 0.999999 (so Fo at most about
// 0.999998). Phong's exponent is an int that the model's clamp passes through a float: every
// integer up to 2^24 survives that exactly, so that is its top. Odd exponents are states the
// model is defined for, though the keys (which step by 2 from 50) only reach even ones.
struct paramSpec {
    const char* model;
    const char* name;
    paramKind kind;
    float lowest, highest;  // real and fresnel: of the value as given
    const char* range;
    float& (*real)(brdf&);  // real: the value; fresnel: the held square root
    int& (*integer)(brdf&);
};

constexpr float floorKd = brdfConst::reflectanceFloor;
constexpr long long maxExponent = 16777216;

const std::vector<paramSpec> paramTable = {
    {"lambert", "Kd", paramKind::real, floorKd, 1, "[1e-06, 1]",
     [](brdf& b) -> float& { return static_cast<rLambert&>(b).Kd; }, nullptr},
    {"phong", "Kd", paramKind::real, floorKd, 1, "[1e-06, 1]",
     [](brdf& b) -> float& { return static_cast<rPhong&>(b).Kd; }, nullptr},
    {"phong", "Ks", paramKind::real, floorKd, 1, "[1e-06, 1 - Kd]",
     [](brdf& b) -> float& { return static_cast<rPhong&>(b).Ks; }, nullptr},
    {"phong", "n", paramKind::exponent, 0, 0, "an integer in [0, 16777216]", nullptr,
     [](brdf& b) -> int& { return static_cast<rPhong&>(b).n; }},
    {"cook-torrance", "Kd", paramKind::real, floorKd, 1, "[1e-06, 1]",
     [](brdf& b) -> float& { return static_cast<rCook&>(b).Kd; }, nullptr},
    {"cook-torrance", "Fo", paramKind::fresnel, 0, 1, "[0, 0.999998]",
     [](brdf& b) -> float& { return static_cast<rCook&>(b).sqrtFo; }, nullptr},
    {"cook-torrance", "m", paramKind::real, 0.01f, FLT_MAX, "at least 0.01",
     [](brdf& b) -> float& { return static_cast<rCook&>(b).m; }, nullptr},
    {"oren-nayar", "Kd", paramKind::real, floorKd, 1, "[1e-06, 1]",
     [](brdf& b) -> float& { return static_cast<rOrenNayar&>(b).Kd; }, nullptr},
    // The model's limit is the float just above pi/2.
    {"oren-nayar", "sigma", paramKind::real, 0, 1.57079637f, "[0, pi/2] (at most 1.5707964)",
     [](brdf& b) -> float& { return static_cast<rOrenNayar&>(b).sigma; }, nullptr},
};

std::vector<const char*> paramNamesOf(const char* model) {
    std::vector<const char*> names;
    for (const auto& p : paramTable)
        if (std::strcmp(p.model, model) == 0) names.push_back(p.name);
    return names;
}

const std::vector<modelChoice> modelTable = {
    {"lambert", [](camera& c) -> brdf* { return c.lambert; }, paramNamesOf("lambert")},
    {"phong", [](camera& c) -> brdf* { return c.phong; }, paramNamesOf("phong")},
    {"cook-torrance", [](camera& c) -> brdf* { return c.cook; }, paramNamesOf("cook-torrance")},
    {"oren-nayar", [](camera& c) -> brdf* { return c.orenNayar; }, paramNamesOf("oren-nayar")},
};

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

std::string joined(const std::vector<const char*>& names) {
    std::string s;
    for (const char* n : names) s += (s.empty() ? "" : ", ") + std::string(n);
    return s;
}

}  // namespace

const std::vector<scalarOption>& scalarOptions() {
    return scalarTable;
}

const std::vector<modelChoice>& modelChoices() {
    return modelTable;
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
    side = std::stoi(text);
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

const modelChoice* findModel(const std::string& name) {
    for (const auto& m : modelTable)
        if (name == m.name) return &m;
    return nullptr;
}

const paramSpec* findParam(const char* model, const std::string& name) {
    for (const auto& p : paramTable)
        if (std::strcmp(p.model, model) == 0 && name == p.name) return &p;
    return nullptr;
}

std::string heldText(const paramSpec& p, brdf& model) {
    switch (p.kind) {
        case paramKind::exponent:
            return std::to_string(p.integer(model));
        case paramKind::fresnel: {
            const float root = p.real(model);
            return floatText(root * root);
        }
        default:
            return floatText(p.real(model));
    }
}

// A value that is no number at all (empty, a blank, a word) is named as such, not as a value
// outside the range.
std::string malformed(const std::string& option, const paramSpec& p, const std::string& text) {
    return shown(option, std::string(p.name) + "=" + text) + ": malformed value for " + p.name +
           "; expected " + (p.kind == paramKind::exponent ? p.range : "a decimal number");
}

bool setParam(const paramSpec& p, const std::string& text, brdf& model, const std::string& option,
              std::string& error) {
    const std::string what = shown(option, std::string(p.name) + "=" + text) + ": " + p.model +
                             "'s " + p.name + " must be " + p.range;
    if (p.kind == paramKind::exponent) {
        long long n = 0;
        if (!readInteger(text, n)) {
            error = malformed(option, p, text);
            return false;
        }
        if (n < 0 || n > maxExponent) {
            error = what;
            return false;
        }
        p.integer(model) = static_cast<int>(n);
        return true;
    }
    float v = 0;
    if (!readFloat(text, v)) {
        error = malformed(option, p, text);
        return false;
    }
    if (!(v >= p.lowest && v <= p.highest)) {
        error = what;
        return false;
    }
    if (p.kind == paramKind::fresnel) {
        const float root = static_cast<float>(std::sqrt(double(v)));
        // The model's own limit on the root, which keeps the refractive index finite.
        if (!(root <= 0.999999f)) {
            error = what;
            return false;
        }
        p.real(model) = root;
        return true;
    }
    p.real(model) = v;
    return true;
}

// Applies the model's own clamps (changeParam on a parameter number no model has steps
// nothing, or adds zero for Lambert, and then clamps every parameter) and fails when they
// change a value, given or start, that is now held.
bool clampsKeep(const modelChoice& m, brdf& model, const std::vector<std::string>& given,
                const std::string& option, std::string& error) {
    std::vector<std::string> before;
    for (const char* name : m.params) before.push_back(heldText(*findParam(m.name, name), model));
    model.changeParam(0, 0.0f);
    for (std::size_t i = 0; i < m.params.size(); ++i) {
        const paramSpec& p = *findParam(m.name, m.params[i]);
        const std::string after = heldText(p, model);
        if (after == before[i]) continue;
        const bool wasGiven = !given[i].empty();
        error = (wasGiven ? shown(option, std::string(p.name) + "=" + given[i])
                          : std::string(p.name) + "=" + before[i] + " (its start value)") +
                ": " + m.name + "'s " + p.name + " must be " + p.range +
                "; the model would change it to " + after;
        return false;
    }
    return true;
}

bool applyParams(const modelChoice& m, brdf& model, const std::vector<std::string>& params,
                 const std::string& option, std::string& error) {
    std::vector<std::string> given(m.params.size());
    for (const std::string& arg : params) {
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            error = shown(option, arg) + ": expected NAME=VALUE";
            return false;
        }
        const std::string name = arg.substr(0, eq), text = arg.substr(eq + 1);
        const paramSpec* p = findParam(m.name, name);
        if (!p) {
            error = shown(option, arg) + ": " + m.name + " has no parameter '" + name +
                    "'; its parameters are " + joined(m.params);
            return false;
        }
        for (std::size_t i = 0; i < m.params.size(); ++i) {
            if (name != m.params[i]) continue;
            if (!given[i].empty()) {
                error = shown(option, arg) + ": " + name + " is given twice";
                return false;
            }
            // An empty value is refused by setParam below; mark the name as given all the same.
            given[i] = text.empty() ? " " : text;
        }
        if (!setParam(*p, text, model, option, error)) return false;
    }
    return clampsKeep(m, model, given, option, error);
}

std::string modelNameOf(const camera& cam) {
    for (const auto& m : modelTable)
        if (m.of(const_cast<camera&>(cam)) == cam.currentModel) return m.name;
    return "";
}

std::vector<stateOption> builtInOptions() {
    const camera& start = startState();
    std::vector<stateOption> table;
    table.push_back(
        {"model", "NAME",
         "reflectance model: " + namesOf(modelTable) + " (default " + modelNameOf(start) + ")",
         [](const std::string& text, camera& cam, std::string& error) {
             const modelChoice* model = findModel(text);
             if (!model) {
                 error = shown("model", text) + ": unknown model; expected one of " +
                         namesOf(modelTable);
                 return false;
             }
             cam.currentModel = model->of(cam);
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

bool applyModelParams(const std::string& modelName, brdf& model,
                      const std::vector<std::string>& params, const std::string& option,
                      std::string& error) {
    const modelChoice* m = findModel(modelName);
    if (!m) {
        error = "'" + modelName + "' has no parameter table";
        return false;
    }
    return applyParams(*m, model, params, option, error);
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
    if (cam.currentModel == cam.extraModel) {
        if (!measuredParamsOk(args.params, error)) return false;
    } else {
        const modelChoice* model = findModel(modelNameOf(cam));
        if (!model) {
            error = "the chosen model has no parameter table";
            return false;
        }
        if (!applyParams(*model, *cam.currentModel, args.params, "param", error)) return false;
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
    // by a static's destructor after the model table is gone); a measured model or B is shared.
    delete cam->lambert;
    delete cam->phong;
    delete cam->cook;
    delete cam->orenNayar;
    delete cam;
}

stateViewer newStateViewer(const stateArgs& args, std::string& error) {
    stateViewer cam(new camera(1024, 512, camera::withoutGpu()));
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
    for (const auto& m : modelTable)
        paramHelp += " " + std::string(m.name) + " " + joined(m.params) + ";";
    paramHelp += " default: the model's start value";
    app.add_option("--param", args.params, paramHelp)
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
}
