// lobescope-cli fit: the parameters of a model that best match the state's material (a measured
// file or a model), with the error, a ready option line, JSON for scripts and a compare picture.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "analysis/fit.h"
#include "cli/command.h"
#include "cli/model_file_option.h"
#include "cli/output_file.h"
#include "cli/output_format.h"
#include "cli/state_text.h"
#include "headless/png_codec.h"
#include "headless/render_png.h"
#include "math/number_text.h"

namespace {

const char* const allChannels = "all";

struct channelFit {
    std::string channel;  // the --channel word, or empty for a model's target
    fitResult result;
};

bool readParamValue(const std::string& option, const std::string& text, fitParamValue& v,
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

std::string jsonError(const fitError& e) {
    return "{\"rms\": " + doubleText(e.rms) + ", \"relative\": " + doubleText(e.relative) + "}";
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
        s += "\"options\": " + jsonString(r.optionLine) + ",\n     \"params\": {";
        for (std::size_t i = 0; i < r.names.size(); ++i)
            s +=
                std::string(i ? ", " : "") + jsonString(r.names[i]) + ": " + floatText(r.values[i]);
        s += "},\n     \"fixed\": [";
        for (std::size_t i = 0; i < r.names.size(); ++i)
            if (r.fixed[i]) s += std::string(s.back() == '[' ? "" : ", ") + jsonString(r.names[i]);
        s += "],\n     \"error\": {\"cos\": " + jsonError(r.cos) +
             ", \"log\": " + jsonError(r.log) + "},\n     \"bins\": " + std::to_string(r.bins) +
             ", \"iterations\": " + std::to_string(r.iterations) +
             ", \"starts\": " + std::to_string(r.starts) +
             ", \"seconds\": " + doubleText(r.seconds) +
             ",\n     \"termination\": " + jsonString(r.termination) + "}";
    }
    return s + "\n  ]\n}\n";
}

std::string errorText(const fitError& e) {
    return "rms " + floatText(float(e.rms)) + " relative " + floatText(float(e.relative));
}

std::string linesOf(const channelFit& f) {
    const fitResult& r = f.result;
    std::string s = f.channel.empty() ? "" : "channel: " + f.channel + "\n";
    s += "model: " + r.optionLine + "\n";
    s += "cos: " + errorText(r.cos) + "\n";
    s += "log: " + errorText(r.log) + "\n";
    s += "bins: " + std::to_string(r.bins) + "\n";
    s += "iterations: " + std::to_string(r.iterations) + "\n";
    return s + "time: " + fixedText(r.seconds, 2) + " s\n";
}

int statusOf(const fitResult& r, const std::string& channel) {
    const std::string message = (channel.empty() ? "" : "--channel " + channel + ": ") + r.error;
    return r.failure == fitFailure::request ? usageError(message) : failure(message);
}

// The model fitted, from --fit-model or --fit-model-file: its declaration, a maker of instances
// (one per thread), and how the option line and material B of the picture name it.
struct fittedModel {
    const modelParams* decl = nullptr;
    std::function<std::unique_ptr<brdf>()> make;
    std::string option, bOption, bValue, file;
};

class fitCommand : public command {
  public:
    std::string modelName, modelFile, metricText = "cos", json, plot, channelText;
    std::vector<std::string> starts, fixes;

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
                   if (text != allChannels) state.given.emplace_back("channel", text);
               },
               "the measured file's channel fitted: lum|r|g|b, or all to fit r, g and b each on "
               "its own (default lum); needs --merl")
            ->type_name("NAME");
    }

    // Every word of the command line, before any file is read (status 2 before status 1): the
    // fit's own options, the fitted library model's --start and --fix against its declaration,
    // then the state. A model file's --start and --fix are checked once it is read, in run.
    int check() override {
        std::string error;
        if (!parseFitMetric(metricText, metric_))
            return usageError("--metric '" + metricText + "': expected one of cos|log");
        if (modelName.empty() == modelFile.empty())
            return usageError(modelName.empty()
                                  ? "--fit-model NAME or --fit-model-file FILE is required"
                                  : "--fit-model and --fit-model-file both name the model "
                                    "fitted; give one of them");
        const offeredModel* offered = modelName.empty() ? nullptr : findOfferedModel(modelName);
        if (!modelName.empty() && !offered)
            return usageError("--fit-model '" + modelName + "': unknown model; expected " +
                              "one of " + modelNamesText());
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
        if (all && !measuredTarget)
            return usageError(
                "--channel all: needs --merl FILE, the measured file whose r, g "
                "and b are fitted");
        if (all && !plot.empty())
            return usageError("--plot: draws one fit; give one --channel, not all");
        job_.metric = metric_;
        job_.startName = "--start";
        job_.fixName = "--fix";
        if (!readValues("start", starts, job_.start, error) ||
            !readValues("fix", fixes, job_.fix, error))
            return usageError(error);
        if (offered) {
            fitted_ = {offered->params, offered->make, "--model " + modelName,
                       "compare-model", modelName,     ""};
            useModel(job_, fitted_);
            const std::string wrong = fitRequestError(job_);
            if (!wrong.empty()) return usageError(wrong);
        }
        return checkState();
    }

    int run() override {
        std::string error;
        const bool all = channelText == allChannels;
        const fitMetric metric = metric_;
        if (!modelFile.empty()) {
            // Read into the command's files and kept, so the makers and the declaration stay
            // valid.
            const modelFileLoad& load = files.modelFile(modelFile);
            if (!load) return failure(load.error);
            static std::unique_ptr<fileModel> probe;
            probe = makeFileModel(load);
            fitted_ = {probe->params(),
                       [&load] { return std::unique_ptr<brdf>(makeFileModel(load)); },
                       "--model-file " + shellWord(modelFile),
                       "compare-model-file",
                       modelFile,
                       modelFile};
            useModel(job_, fitted_);
        }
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
            const fitTarget target =
                measured ? fitTarget::fromTable(measured->table(), measured->channel())
                         : fitTarget::fromModel(*cam->currentModel);
            channelFit f{measured ? merlChannelWord(measured->channel()) : "",
                         fitModel(target, job)};
            if (!f.result.ok()) return statusOf(f.result, all ? f.channel : "");
            if (!all) f.channel.clear();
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
    fittedModel fitted_;                 // a library model's by check, a file's by run
    fitSpec job_;

    static void useModel(fitSpec& job, const fittedModel& fitted) {
        job.decl = fitted.decl;
        job.make = fitted.make;
        job.modelOption = fitted.option;
    }

    static std::string modelNamesText() {
        std::string s;
        for (const offeredModel& m : offeredModels()) s += (s.empty() ? "" : "|") + m.params->name;
        return s;
    }

    static bool readValues(const std::string& option, const std::vector<std::string>& texts,
                           std::vector<fitParamValue>& values, std::string& error) {
        for (const std::string& t : texts) {
            fitParamValue v;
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
            stateArgs args = state;
            args.given.emplace_back(fitted.bOption, fitted.bValue);
            const fitResult& r = fits.front().result;
            for (std::size_t i = 0; i < r.values.size(); ++i)
                args.given.emplace_back("compare-param", r.names[i] + "=" + floatText(r.values[i]));
            stateStatus status;
            const stateViewer cam = newStateViewer(args, files, status);
            if (!cam) return failure("cannot draw the fit as material B: " + status.message), false;
            const std::vector<pngText> texts = {
                {stateTextKey, stateCommandLine("render", args, {{"--panel", "both"}})},
                {softwareTextKey, "lobescope-cli " LOBESCOPE_VERSION}};
            const rgbImage picture = renderPanelFrame(*cam, renderPanel::both, error);
            const std::vector<unsigned char> png = picture.rgb.empty()
                                                       ? std::vector<unsigned char>()
                                                       : encodePng(picture, error, texts);
            if (png.empty()) return failure("cannot render " + plot + ": " + error), false;
            if (!writeFileAtomically(plot, png.data(), png.size(), error))
                return failure(error), false;
        }
        if (!json.empty() &&
            !writeOutput(json, jsonOf(fitted.decl->name, fitted.file, metric, fits), error)) {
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
