// lobescope-cli fit: the parameters of a model that best match the state's material (a measured
// file or a model), with the error, a ready option line, JSON for scripts and a compare picture.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cmath>
#include <iostream>

#include "analysis/fit.h"
#include "cli/command.h"
#include "cli/model_file_option.h"
#include "cli/output_file.h"
#include "cli/output_format.h"
#include "cli/state_text.h"
#include "core/fit_request.h"
#include "headless/png_codec.h"
#include "headless/render_png.h"
#include "math/number_text.h"
#include "math/one_line.h"

namespace {

const char* const allChannels = "all";
// r, g and b fitted at once: one shape, each channel's reflectances.
const char* const jointChannels = "rgb";
const char* const rgbWords[3] = {"r", "g", "b"};

struct channelFit {
    std::string channel;  // the --channel word, or empty for a model's target
    fitResult result;
    // "--model ggx --param Kd=0.0213 --param F0=0.0481 --param alpha=0.137": the fitted model
    // as options that render and the other subcommands take as they are.
    std::string optionLine;
    // A joint fit of r, g and b: each channel's option line; optionLine is then the fit at the
    // colour parameters' luminance.
    std::vector<std::string> rgbLines;
};

bool readParamValue(const std::string& option, const std::string& text, namedValue& v,
                    std::string& error) {
    const std::size_t eq = text.find('=');
    float value = 0;
    if (eq == std::string::npos || eq == 0 || !readFloat(text.substr(eq + 1), value)) {
        error = "--" + option + " '" + text + "': expected NAME=VALUE, VALUE a number";
        return false;
    }
    v = {text.substr(0, eq), value};
    return true;
}

// Every parameter after the model's option, each value the shortest decimal that reads back as
// the same float, so that the line sets the very values fitted.
// A group of equal values (ggx's alpha_u = alpha_v) as the group's one name.
std::string optionLineOf(const std::string& modelOption, const modelParams& decl,
                         const std::vector<std::string>& params, const std::vector<float>& values) {
    std::string line = modelOption;
    const std::vector<std::string> names = shownNames(decl, values);
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!names[i].empty()) line += " --param " + names[i] + "=" + floatText(values[i]);
    return line;
}

// Channel c's values of a joint fit.
std::vector<float> channelValues(const fitResult& r, int c) {
    std::vector<float> v;
    for (const std::array<float, 3>& rgb : r.rgb) v.push_back(rgb[std::size_t(c)]);
    return v;
}

// A value of --start or --fix as it was given: "--fix 'Ks=2'".
std::string givenText(const fitRequest& request, fitList list, int index) {
    const char* option = list == fitList::fix ? "--fix" : "--start";
    const std::vector<namedValue>& pairs = list == fitList::fix ? request.fix : request.start;
    if (index < 0 || std::size_t(index) >= pairs.size()) return option;
    const namedValue& v = pairs[std::size_t(index)];
    return std::string(option) + " '" + v.name + "=" + floatText(float(v.value)) + "'";
}

// A fit's request error (analysis/fit.h) in the command line's terms.
std::string wording(const fitRequestError& problem, const fitRequest& request) {
    const fieldError& e = problem.error;
    const std::string given = givenText(request, problem.list, e.given);
    switch (e.what) {
        case fieldError::kind::choice:
            return "--fit-model '" + e.value + "': unknown model; expected one of " + e.accepted;
        case fieldError::kind::unknown:
            if (problem.list == fitList::none) return "no model to fit";
            return given + ": " + e.owner + " has no parameter '" + e.field +
                   "'; its parameters are " + e.accepted;
        case fieldError::kind::outOfRange:
            if (problem.list == fitList::none)
                return (request.model ? "--fit-model-file " + request.model->path()
                                      : "--fit-model " + request.modelName) +
                       ": " + e.value + " free parameters; fit takes at most " + e.highest +
                       " (use --fix)";
            return given + ": outside the range of " + e.field + ", " + e.accepted;
        case fieldError::kind::notInteger:
            return given + ": outside the range of " + e.field + ", " + e.accepted;
        case fieldError::kind::givenTwice:
            return given + ": " + e.field + " is already given as " +
                   givenText(request, problem.firstList, problem.firstGiven);
        case fieldError::kind::conflict:
            if (e.field.empty())
                return e.owner + " has no free parameter to fit" +
                       (problem.list == fitList::fix ? ": every one is held by --fix" : "");
            return given + ": leaves " + e.detail + " no value in its range " + e.accepted;
        case fieldError::kind::clamped:
        case fieldError::kind::file:
            break;
    }
    return e.detail;
}

// Why an error has no relative value, in words.
const char* relativeNote(fitRelativeGap gap) {
    switch (gap) {
        case fitRelativeGap::targetZero:
            return "the target is zero everywhere";
        case fitRelativeGap::none:
            break;
    }
    return "";
}

// A number as JSON has it: JSON has no infinity or NaN, so such a value is null.
std::string jsonNumber(double v) {
    return std::isfinite(v) ? doubleText(v) : "null";
}

std::string jsonError(const fitError& e) {
    std::string s = "{\"rms\": " + jsonNumber(e.rms) + ", \"relative\": ";
    if (e.hasRelative()) return s + jsonNumber(e.relative) + "}";
    return s + "null, \"relative_note\": " + jsonString(relativeNote(e.gap)) + "}";
}

// A joint fit's own keys: each channel's option line, each parameter's r, g and b values, the
// colour parameters and each channel's errors and bins.
std::string jsonRgb(const channelFit& f) {
    const fitResult& r = f.result;
    std::string s = "\"options_rgb\": {";
    for (int c = 0; c < 3; ++c)
        s += std::string(c ? ", " : "") + jsonString(rgbWords[c]) + ": " +
             jsonString(f.rgbLines[std::size_t(c)]);
    s += "},\n     \"params_rgb\": {";
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        s += std::string(i ? ", " : "") + jsonString(r.names[i]) + ": [";
        for (int c = 0; c < 3; ++c) s += (c ? ", " : "") + floatText(r.rgb[i][std::size_t(c)]);
        s += "]";
    }
    s += "},\n     \"colour\": [";
    for (std::size_t i = 0; i < r.names.size(); ++i)
        if (r.colour[i]) s += std::string(s.back() == '[' ? "" : ", ") + jsonString(r.names[i]);
    s += "],\n     \"error_rgb\": {";
    for (std::size_t c = 0; c < 3; ++c)
        s += std::string(c ? ", " : "") + jsonString(rgbWords[c]) +
             ": {\"cos\": " + jsonError(r.cosRgb[c]) + ", \"log\": " + jsonError(r.logRgb[c]) +
             ", \"bins\": " + std::to_string(r.binsRgb[c]) + "}";
    return s + "},\n     ";
}

std::string jsonOf(const std::string& model, const std::string& file, fitMetric metric,
                   const std::vector<channelFit>& fits) {
    std::string s = "{\n  \"model\": " + jsonString(model) + ",\n";
    if (!file.empty()) s += "  \"model_file\": " + jsonString(file) + ",\n";
    s += "  \"metric\": " + jsonString(fitMetricWord(metric)) + ",\n  \"results\": [";
    for (std::size_t k = 0; k < fits.size(); ++k) {
        const fitResult& r = fits[k].result;
        s += std::string(k ? "," : "") + "\n    {";
        if (!fits[k].channel.empty()) s += "\"channel\": " + jsonString(fits[k].channel) + ", ";
        s += "\"options\": " + jsonString(fits[k].optionLine) + ",\n     \"params\": {";
        for (std::size_t i = 0; i < r.names.size(); ++i)
            s +=
                std::string(i ? ", " : "") + jsonString(r.names[i]) + ": " + floatText(r.values[i]);
        s += "},\n     \"fixed\": [";
        for (std::size_t i = 0; i < r.names.size(); ++i)
            if (r.fixed[i]) s += std::string(s.back() == '[' ? "" : ", ") + jsonString(r.names[i]);
        s += "],\n     ";
        if (!r.rgb.empty()) s += jsonRgb(fits[k]);
        s += "\"error\": {\"cos\": " + jsonError(r.cos) + ", \"log\": " + jsonError(r.log) +
             "},\n     \"bins\": " + std::to_string(r.bins) +
             ", \"iterations\": " + std::to_string(r.iterations) +
             ", \"starts\": " + std::to_string(r.starts) +
             ", \"seconds\": " + jsonNumber(r.seconds) +
             ",\n     \"termination\": " + jsonString(r.termination) + "}";
    }
    return s + "\n  ]\n}\n";
}

std::string errorText(const fitError& e) {
    const std::string relative = e.hasRelative() ? floatText(float(e.relative))
                                 : e.gap == fitRelativeGap::targetZero ? "n/a (target zero)"
                                                                       : "n/a";
    return "rms " + floatText(float(e.rms)) + " relative " + relative;
}

std::string linesOf(const channelFit& f) {
    const fitResult& r = f.result;
    std::string s = f.channel.empty() ? "" : "channel: " + f.channel + "\n";
    if (f.rgbLines.empty()) s += "model: " + f.optionLine + "\n";
    for (std::size_t c = 0; c < f.rgbLines.size(); ++c)
        s += "model " + std::string(rgbWords[c]) + ": " + f.rgbLines[c] + "\n";
    s += "cos: " + errorText(r.cos) + "\n";
    s += "log: " + errorText(r.log) + "\n";
    s += "bins: " + std::to_string(r.bins) + "\n";
    s += "iterations: " + std::to_string(r.iterations) + "\n";
    return s + "time: " + fixedText(r.seconds, 2) + " s\n";
}

// A failed fit's status and message; with --channel all, the channel whose fit failed first.
int statusOf(const fitResult& r, const fitRequest& request, const std::string& channel) {
    const std::string prefix = channel.empty() ? "" : "--channel " + channel + ": ";
    switch (r.failure) {
        case fitFailure::request:
            return usageError(prefix + (r.requestError ? wording(*r.requestError, request)
                                                       : std::string("the request is wrong")));
        case fitFailure::target:
            return failure(prefix + "the target has no measured bin above the surface");
        case fitFailure::solver:
        case fitFailure::none:
            break;
    }
    return failure(prefix + "the solver found no solution: " + r.termination);
}

// The model fitted, from --fit-model or --fit-model-file: how the option line and material B
// of the picture name it.
struct fittedModel {
    std::string option, bOption, bValue, file;
};

class fitCommand : public command {
  public:
    std::string modelName, modelFile, metricText = "cos", json, plot, channelText;
    std::vector<std::string> starts, fixes;
    bool anisotropic = false;

    void addOptions(CLI::App& app) override {
        app.add_option("--fit-model", modelName, "the model fitted: a name of --model")
            ->type_name("NAME");
        app.add_option("--fit-model-file", modelFile,
                       "the model fitted: one read from a text file (.lbm), as --model-file")
            ->type_name("FILE");
        app.add_option("--start", starts,
                       "NAME=VALUE: a start value of the fitted model's parameter, repeatable "
                       "(default: a grid of starts and the declared start)")
            ->type_name("NAME=VALUE")
            ->allow_extra_args(false);
        app.add_option("--fix", fixes,
                       "NAME=VALUE: hold the fitted model's parameter at VALUE, repeatable")
            ->type_name("NAME=VALUE")
            ->allow_extra_args(false);
        app.add_flag("--anisotropic", anisotropic,
                     "fit an anisotropic model's two roughnesses each on its own (default: one "
                     "roughness, the two held equal, and the principled anisotropic held at 0)");
        app.add_option("--metric", metricText,
                       "cos: (f_model - f_target) cos(theta_l) cos(theta_v); log: log(1 + f_model "
                       "cos(theta_l)) - log(1 + f_target cos(theta_l)) (default cos)")
            ->type_name("NAME");
        app.add_option("--json", json,
                       "also write the result as JSON into this file ('-': standard output, "
                       "instead of the lines)")
            ->type_name("FILE");
        app.add_option("--plot", plot,
                       "also draw the state's window with the fit as material B into this PNG")
            ->type_name("FILE");
        // The measured file's channel, with one more word: all fits r, g and b each on its own.
        app.remove_option(app.get_option("--channel"));
        app.add_option_function<std::string>(
               "--channel",
               [this](const std::string& text) {
                   channelText = text;
                   if (text != allChannels && text != jointChannels)
                       state.given.emplace_back("channel", text);
               },
               "the measured file's channel fitted: lum|r|g|b, all to fit r, g and b each on "
               "its own, or rgb to fit them at once, the lobe's shape shared and each channel's "
               "reflectances its own (default lum); all and rgb need --merl")
            ->type_name("NAME");
    }

    // Every word of the command line, before any file is read (status 2 before status 1): the
    // fit's own options, the fitted library model's --start and --fix against its declaration,
    // then the state; last the fitted model file, read here so that its --start and --fix are
    // checked before the target is.
    int check() override {
        std::string error;
        if (!parseFitMetric(metricText, metric_))
            return usageError("--metric '" + metricText + "': expected one of cos|log");
        if (modelName.empty() == modelFile.empty())
            return usageError(modelName.empty()
                                  ? "--fit-model NAME or --fit-model-file FILE is required"
                                  : "--fit-model and --fit-model-file both name the model "
                                    "fitted; give one of them");
        request_.modelName = modelName;
        request_.metric = metric_;
        request_.anisotropic = anisotropic;
        if (!modelName.empty()) {
            fitSpec named;
            if (std::optional<fieldError> e = fittedModelOf(request_, named))
                return usageError(wording({*e}, request_));
        }
        if (plot == "-") return usageError("--plot '-': the picture needs a file path");
        if (!plot.empty() && plot == json)
            return usageError("--plot and --json both name " + plot + "; give each its own file");
        for (const auto& given : state.given)
            if (given.first.rfind("compare-", 0) == 0)
                return usageError("--" + given.first +
                                  ": fit shows its fit as material B; it takes no other");
        const bool all = channelText == allChannels;
        bool measuredTarget = false;
        for (const auto& given : state.given)
            measuredTarget = measuredTarget || given.first == "merl";
        if ((all || channelText == jointChannels) && !measuredTarget)
            return usageError("--channel " + channelText +
                              ": needs --merl FILE, the measured file whose r, g "
                              "and b are fitted");
        if (all && !plot.empty())
            return usageError("--plot: draws one fit; give one --channel, not all");
        if (!readValues("start", starts, request_.start, error) ||
            !readValues("fix", fixes, request_.fix, error))
            return usageError(error);
        if (!modelName.empty()) {
            fitted_ = {"--model " + modelName, "compare-model", modelName, ""};
            if (std::optional<fitRequestError> e = makeFitSpec(request_, job_))
                return usageError(wording(*e, request_));
        }
        if (const int status = checkState()) return status;
        return modelFile.empty() ? exitOk : checkModelFile();
    }

    // Neither the JSON nor the picture may replace a file the fit reads: the target's files
    // (the state's) or the model file fitted.
    std::vector<std::string> outputs() const override { return {json, plot}; }
    std::vector<std::string> inputs() const override {
        if (modelFile.empty()) return {};
        return {modelFile};
    }

    int run() override {
        std::string error;
        const bool all = channelText == allChannels;
        if (channelText == jointChannels) return runJoint();
        const fitMetric metric = metric_;
        const fittedModel& fitted = fitted_;
        const fitSpec& job = job_;

        std::vector<channelFit> fits;
        for (const char* channel :
             all ? std::vector<const char*>{"r", "g", "b"} : std::vector<const char*>{nullptr}) {
            stateArgs args = state;
            if (channel) args.given.emplace_back("channel", channel);
            stateStatus status;
            const stateViewer cam = newStateViewer(args, files, status);
            if (!cam) return reportState(status);
            const auto* measured = dynamic_cast<const rMeasured*>(cam->currentModel);
            // A model target in the frame of the state's light (analysis/fit.h).
            const fitTarget target = fitTargetOf(*cam->currentModel, cam->incidentPhi);
            channelFit f{measured ? merlChannelWord(measured->channel()) : "",
                         fitModel(target, job), "", {}};
            if (!f.result.ok()) return statusOf(f.result, request_, all ? f.channel : "");
            if (!all) f.channel.clear();
            f.optionLine = optionLineOf(fitted.option, *job_.decl, f.result.names, f.result.values);
            fits.push_back(std::move(f));
        }
        if (!writeFiles(fitted, metric, fits)) return exitFailure;
        if (json == "-") return exitOk;  // the JSON is the standard output
        std::string lines;
        for (const channelFit& f : fits) lines += linesOf(f);
        std::cout << lines << std::flush;
        return std::cout ? exitOk : failure("cannot write the result to standard output");
    }

  private:
    fitMetric metric_ = fitMetric::cos;  // read by check

    // --channel rgb: the state's measured table fitted in its three channels at once.
    int runJoint() {
        stateStatus status;
        const stateViewer cam = newStateViewer(state, files, status);
        if (!cam) return reportState(status);
        const auto* measured = dynamic_cast<const rMeasured*>(cam->currentModel);
        if (!measured) return failure("--channel rgb: the target is not a measured table");
        channelFit f{jointChannels, fitModelRgb(measured->table(), job_), "", {}};
        if (!f.result.ok()) return statusOf(f.result, request_, jointChannels);
        f.optionLine = optionLineOf(fitted_.option, *job_.decl, f.result.names, f.result.values);
        for (int c = 0; c < 3; ++c)
            f.rgbLines.push_back(optionLineOf(fitted_.option, *job_.decl, f.result.names,
                                              channelValues(f.result, c)));
        const std::vector<channelFit> fits{f};
        if (!writeFiles(fitted_, metric_, fits)) return exitFailure;
        if (json == "-") return exitOk;
        std::cout << linesOf(f) << std::flush;
        return std::cout ? exitOk : failure("cannot write the result to standard output");
    }
    fittedModel fitted_;  // by check
    fitRequest request_;  // by check
    fitSpec job_;         // made from request_ by check

    // The model file fitted, read once the whole command line is checked, as the state's model
    // files are, and its --start and --fix against what it declares: a wrong value is a usage
    // error before the target is read.
    int checkModelFile() {
        const modelFileLoad& load = files.modelFile(modelFile);
        if (!load) return failure(load.error);
        material fileMaterial;
        if (std::optional<fieldError> e = makeFileMaterial(load, modelFile, {}, fileMaterial))
            return failure(modelFile + ": the start value of " + e->field + ", " + e->value +
                           ", is outside its range " + e->accepted);
        request_.model = fileMaterial;
        fitted_ = {"--model-file " + shellWord(modelFile), "compare-model-file", modelFile,
                   modelFile};
        if (std::optional<fitRequestError> e = makeFitSpec(request_, job_))
            return usageError(wording(*e, request_));
        return exitOk;
    }

    static bool readValues(const std::string& option, const std::vector<std::string>& texts,
                           std::vector<namedValue>& values, std::string& error) {
        for (const std::string& t : texts) {
            namedValue v;
            if (!readParamValue(option, t, v, error)) return false;
            values.push_back(v);
        }
        return true;
    }

    // The picture and the JSON, both or neither. The picture is render's of the state with the
    // fit as material B, and carries that render command line as render's pictures do.
    bool writeFiles(const fittedModel& fitted, fitMetric metric,
                    const std::vector<channelFit>& fits) {
        std::string error;
        if (!plot.empty()) {
            // One frame, or with a joint fit one per channel, top to bottom, each the table's
            // channel as A and that channel's fit as B.
            const fitResult& r = fits.front().result;
            const bool joint = !r.rgb.empty();
            rgbImage picture;
            // A frame's render command line; a joint fit's three frames each under the key
            // with its channel's word, since no one render line draws the stack.
            std::vector<pngText> texts;
            for (int c = 0; c < (joint ? 3 : 1); ++c) {
                stateArgs args = state;
                if (joint) args.given.emplace_back("channel", rgbWords[c]);
                args.given.emplace_back(fitted.bOption, fitted.bValue);
                const std::vector<float> values = joint ? channelValues(r, c) : r.values;
                for (std::size_t i = 0; i < values.size(); ++i)
                    args.given.emplace_back("compare-param",
                                            r.names[i] + "=" + floatText(values[i]));
                stateStatus status;
                const stateViewer cam = newStateViewer(args, files, status);
                if (!cam)
                    return failure("cannot draw the fit as material B: " + status.message), false;
                texts.push_back({joint ? std::string(stateTextKey) + " " + rgbWords[c]
                                       : std::string(stateTextKey),
                                 stateCommandLine("render", args, {{"--panel", "both"}})});
                const rgbImage frame = renderPanelFrame(*cam, renderPanel::both, error);
                if (frame.rgb.empty()) {
                    picture = frame;
                    break;
                }
                if (picture.rgb.empty()) picture.width = frame.width;
                picture.height += frame.height;
                picture.rgb.insert(picture.rgb.end(), frame.rgb.begin(), frame.rgb.end());
            }
            texts.push_back({softwareTextKey, "lobescope-cli " LOBESCOPE_VERSION});
            const std::vector<unsigned char> png = picture.rgb.empty()
                                                       ? std::vector<unsigned char>()
                                                       : encodePng(picture, error, texts);
            if (png.empty()) return failure("cannot render " + plot + ": " + error), false;
            if (!writeFileAtomically(plot, png.data(), png.size(), error))
                return failure(error), false;
        }
        if (!json.empty() &&
            !writeOutput(json, jsonOf(job_.decl->name, fitted.file, metric, fits), error)) {
            if (!plot.empty()) ::unlink(plot.c_str());
            return failure(error + (plot.empty() ? "" : "; the plot was not kept")), false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<command> makeFitCommand() {
    return std::make_unique<fitCommand>();
}
