// lobescope-cli albedo: the directional albedo of a state over a range of incident angles, as
// CSV and optionally as a plot.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <stdexcept>

#include "analysis/albedo.h"
#include "cli/command.h"
#include "cli/compare_options.h"
#include "cli/number_text.h"
#include "cli/output_file.h"
#include "headless/albedo_png.h"

namespace {

// A table longer than this is a mistyped step rather than a wish: each angle is an adaptive
// integration over the hemisphere.
constexpr long maxAngles = 100000;

struct angleRange {
    double from = 0, to = 90, step = 1;
};

// FROM:TO:STEP, three numbers read as the state options read theirs.
bool readRange(const std::string& text, angleRange& range, std::string& error) {
    const std::string shown = "--incident '" + text + "'";
    const std::string expected =
        "expected FROM:TO:STEP in degrees with 0 <= FROM <= TO <= 90 and STEP > 0";
    const std::size_t a = text.find(':');
    const std::size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    float v[3];
    if (b == std::string::npos || !readFloat(text.substr(0, a), v[0]) ||
        !readFloat(text.substr(a + 1, b - a - 1), v[1]) || !readFloat(text.substr(b + 1), v[2])) {
        error = shown + ": " + expected;
        return false;
    }
    range = {v[0], v[1], v[2]};
    const char* wrong = nullptr;
    if (!(range.from >= 0 && range.to <= 90))
        wrong = "FROM and TO must lie in [0, 90]";
    else if (range.from > range.to)
        wrong = "FROM is above TO";
    else if (!(range.step > 0))
        wrong = "STEP must be above 0";
    if (wrong) {
        error = shown + ": " + wrong + "; " + expected;
        return false;
    }
    if ((range.to - range.from) / range.step >= maxAngles) {
        error = shown + ": at most " + std::to_string(maxAngles) + " angles; take a larger STEP";
        return false;
    }
    return true;
}

bool readPlotSize(const std::string& text, int& width, int& height, std::string& error) {
    const std::string range = "WIDTHxHEIGHT, each in [" + std::to_string(minWindowSide) + ", " +
                              std::to_string(maxWindowSide) + "] pixels";
    const std::size_t x = text.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !readInteger(text.substr(0, x), w) ||
        !readInteger(text.substr(x + 1), h) || w < minWindowSide || w > maxWindowSide ||
        h < minWindowSide || h > maxWindowSide || text[0] == '+' || text[0] == '-' ||
        text[x + 1] == '+' || text[x + 1] == '-') {
        error = "--plot-size '" + text + "': expected " + range;
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::string csvOf(const std::vector<albedoSample>& table) {
    std::string text = "theta_i_deg,albedo\n";
    for (const albedoSample& s : table)
        text += floatText(s.thetaDeg) + "," + doubleText(s.rho) + "\n";
    return text;
}

// One line: where the model gains energy and its largest albedo, or that it gains none.
std::string energyLine(const std::vector<albedoSample>& table) {
    std::string gains, broken;
    const albedoSample* largest = nullptr;
    for (const albedoSample& s : table) {
        if (!std::isfinite(s.rho)) {
            broken += (broken.empty() ? "" : ", ") + floatText(s.thetaDeg);
            continue;
        }
        if (s.rho > 1) gains += (gains.empty() ? "" : ", ") + floatText(s.thetaDeg);
        if (!largest || s.rho > largest->rho) largest = &s;
    }
    std::string line;
    if (largest) {
        const std::string most = floatText(static_cast<float>(largest->rho)) + " (at " +
                                 floatText(largest->thetaDeg) + " deg)";
        line = gains.empty() ? "albedo at most " + most + ": no energy gain"
                             : "albedo above 1 (the model gains energy) at theta_i " + gains +
                                   " deg; largest " + most;
    }
    if (!broken.empty())
        line += (line.empty() ? "" : "; ") + std::string("albedo not finite at theta_i ") + broken +
                " deg";
    return line;
}

class albedoCommand : public command {
  public:
    std::string rangeText = "0:90:1", output, plot, plotSize = "512x512";

    void addOptions(CLI::App& app) override {
        // The state's one incident angle gives way to the range this command integrates over.
        app.remove_option(app.get_option("--incident"));
        app.add_option("--incident", rangeText,
                       "FROM:TO:STEP: the incident angles theta_i in degrees, 0 <= FROM <= TO <= "
                       "90, STEP > 0 (default 0:90:1); it replaces the state option --incident, "
                       "which sets one angle");
        app.add_option("-o,--output", output, "the CSV file; '-' or none: standard output");
        app.add_option("--plot", plot, "also draw the albedo curve into this PNG file");
        app.add_option("--plot-size", plotSize,
                       "WIDTHxHEIGHT of the plot in pixels, each in [" +
                           std::to_string(minWindowSide) + ", " + std::to_string(maxWindowSide) +
                           "] (default 512x512)");
    }

    int run() override {
        std::string error;
        angleRange range;
        if (!readRange(rangeText, range, error)) return usageError(error);
        int width = 0, height = 0;
        if (!readPlotSize(plotSize, width, height, error)) return usageError(error);
        if (plot == "-") return usageError("--plot '-': the plot needs a file path");
        if (!noDisplayOptions(state, "albedo", error)) return usageError(error);
        camera* cam = newStateViewer(state, error);
        if (!cam) return stateError(error);

        std::vector<albedoSample> table;
        try {
            table = albedoTable(*cam->currentModel, range.from, range.to, range.step);
        } catch (const std::invalid_argument& e) {
            return usageError("--incident '" + rangeText + "': " + e.what());
        }
        if (!plot.empty()) {
            const std::vector<unsigned char> png =
                albedoPlotPng(table, cam->currentModel->paramValues(), width, height, error);
            if (png.empty()) return failure("cannot draw the plot " + plot + ": " + error);
            if (!writeFileAtomically(plot, png.data(), png.size(), error)) return failure(error);
        }
        if (!writeOutput(output, csvOf(table), error)) {
            // Both files or neither.
            if (!plot.empty()) ::unlink(plot.c_str());
            return failure(error + (plot.empty() ? "" : "; the plot was not kept"));
        }
        const std::string line = energyLine(table);
        if (!line.empty()) std::cerr << line << "\n";
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeAlbedoCommand() {
    return std::make_unique<albedoCommand>();
}
