// lobescope-cli albedo: the directional albedo of a state over a range of incident angles, as
// CSV and optionally as a plot.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "analysis/albedo.h"
#include "cli/angle_range.h"
#include "cli/command.h"
#include "cli/compare_options.h"
#include "cli/output_file.h"
#include "headless/albedo_png.h"
#include "math/number_text.h"

namespace {

// A table longer than this is a mistyped step rather than a wish: each angle is an adaptive
// integration over the hemisphere.
constexpr long maxAngles = 100000;

// The azimuths of a range as albedoAngles forms incident angles: FROM + k STEP in double,
// rounded to float, up to TO (inclusive when reached within 1e-7 of a step).
std::vector<float> rangeValues(const angleRange& range) {
    const long count =
        static_cast<long>(std::floor((range.to - range.from) / range.step + 1e-7)) + 1;
    std::vector<float> values;
    for (long k = 0; k < count; ++k)
        values.push_back(
            static_cast<float>(std::min(range.to, range.from + double(k) * range.step)));
    return values;
}

// The label of value k of a range: FROM + k STEP as the decimal the user's numbers give
// (0:1:0.3 gives 0.9, not the float 0.90000004), the last one TO itself; with exponents, the
// float's shortest text.
std::string rangeLabel(const angleRange& range, std::size_t k, float value) {
    if (range.decimals < 0) return floatText(value);
    const double exact = std::min(range.to, range.from + double(k) * range.step);
    std::string label = fixedText(exact, range.decimals);
    if (label.find('.') != std::string::npos) {
        label.erase(label.find_last_not_of('0') + 1);
        if (label.back() == '.') label.pop_back();
    }
    if (label == "-0") label = "0";
    return label;
}

std::vector<std::string> rangeLabels(const angleRange& range, const std::vector<float>& values) {
    std::vector<std::string> labels;
    for (std::size_t k = 0; k < values.size(); ++k)
        labels.push_back(rangeLabel(range, k, values[k]));
    return labels;
}

// What the tolerance accepts, read as a float.
bool readTolerance(const std::string& text, double& tolerance, std::string& error) {
    float v = 0;
    // The limits are rounded to float like the value: the float nearest to 1e-6 lies slightly
    // below it, so a typed 1e-6 would fail against the double. The negated form refuses NaN as
    // well.
    if (!readFloat(text, v) ||
        !(v >= float(albedoToleranceMin) && v <= float(albedoToleranceMax))) {
        error = "--tolerance '" + text +
                "': expected a relative error estimate in [1e-6, 1e-2] (default 1e-4)";
        return false;
    }
    tolerance = v;
    return true;
}

// Options of the views, which the albedo of the model's own fr does not use.
bool noViewOptions(const stateArgs& args, std::string& error) {
    // Names as stateArgs records them, without the leading dashes. The first match in the order of
    // args.given is the one reported, and one is enough to refuse the command.
    static const char* const names[] = {"scale",    "cut",  "cone", "turn", "tilt",
                                        "distance", "view", "lobe", "size"};
    for (const auto& given : args.given) {
        for (const char* name : names) {
            if (given.first != name) continue;
            error = "--" + std::string(name) +
                    ": an option of the views; albedo integrates the model's own fr over the "
                    "hemisphere and takes none";
            return false;
        }
    }
    return true;
}

// Splits at the first 'x' and sets width and height only on success. Any further 'x' stays in the
// second part, for readInteger to judge.
bool readPlotSize(const std::string& text, int& width, int& height, std::string& error) {
    const std::string range = "WIDTHxHEIGHT, each in [" + std::to_string(minWindowSide) + ", " +
                              std::to_string(maxWindowSide) + "] pixels";
    const std::size_t x = text.find('x');
    // Read as long long so that the range test happens before the narrowing to int below.
    long long w = 0, h = 0;
    // The npos test must come first, because the later terms use x. A leading sign is refused even
    // where the value is in range, so "+512x512" is an error.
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

// The rows' labels: theta_i alone, or with the azimuths given the pair "theta_i,phi_i" as the
// CSV writes it.
struct rowLabels {
    std::vector<std::string> theta, phi;  // per row; phi empty without --azimuth
};

std::string csvOf(const std::vector<albedoSample>& table, const rowLabels& labels) {
    const bool pairs = !labels.phi.empty();
    std::string text =
        pairs ? "theta_i_deg,phi_i_deg,albedo,error\n" : "theta_i_deg,albedo,error\n";
    for (std::size_t k = 0; k < table.size(); ++k)
        text += labels.theta[k] + (pairs ? "," + labels.phi[k] : "") + "," +
                doubleText(table[k].rho) + "," + doubleText(table[k].error) + "\n";
    return text;
}

// One line: where the model gains energy and its largest albedo, or that it gains none. An
// excess over 1 counts as a gain only beyond both the float margin (albedoGainMargin) and the
// row's own error estimate; rows above 1 within their estimate are named apart. With the
// azimuths given, each row is named by its pair (theta_i, phi_i).
std::string energyLine(const std::vector<albedoSample>& table, const rowLabels& labels) {
    const bool pairs = !labels.phi.empty();
    const std::string rows = pairs ? "(theta_i, phi_i) " : "theta_i ";
    auto labelOf = [&](std::size_t k) {
        return pairs ? "(" + labels.theta[k] + ", " + labels.phi[k] + ")" : labels.theta[k];
    };
    std::string gains, unsure, broken;
    const albedoSample* largest = nullptr;
    std::string largestLabel;
    auto append = [](std::string& list, const std::string& label) {
        list += (list.empty() ? "" : ", ") + label;
    };
    for (std::size_t k = 0; k < table.size(); ++k) {
        const albedoSample& s = table[k];
        if (!std::isfinite(s.rho)) {
            append(broken, labelOf(k));
            continue;
        }
        if (albedoGains(s)) {
            append(gains, labelOf(k));
        } else if (s.rho > 1 + albedoGainMargin) {
            append(unsure, labelOf(k));
        }
        if (!largest || s.rho > largest->rho) {
            largest = &s;
            largestLabel = labelOf(k);
        }
    }
    std::string line;
    if (largest) {
        const std::string most = figureText(largest->rho) + " (at " + largestLabel + " deg)";
        line = gains.empty()
                   ? "albedo at most 1 within float rounding: no energy gain; largest " + most
                   : "albedo above 1 (the model gains energy) at " + rows + gains +
                         " deg; largest " + most;
        if (!unsure.empty())
            line += "; above 1 only within the error estimate at " + rows + unsure + " deg";
    }
    if (!broken.empty())
        line += (line.empty() ? "" : "; ") + std::string("albedo not finite at ") + rows + broken +
                " deg";
    return line;
}

class albedoCommand : public command {
  public:
    std::string rangeText = "0:90:1", azimuthText, output, plot, plotSize = "512x512",
                toleranceText = "1e-4";
    angleRange range, azimuths;
    int width = 0, height = 0;
    double tolerance = albedoToleranceDefault;

    void addOptions(CLI::App& app) override {
        // The state's one incident angle gives way to the range this command integrates over.
        app.remove_option(app.get_option("--incident"));
        app.add_option("--incident", rangeText,
                       "ANGLE or FROM:TO:STEP: the incident angles theta_i in degrees, 0 <= FROM "
                       "<= TO <= 90, STEP > 0 (default 0:90:1)");
        // So does its one light azimuth: given here, a row per pair and a phi_i column.
        app.remove_option(app.get_option("--azimuth"));
        app.add_option("--azimuth", azimuthText,
                       "ANGLE or FROM:TO:STEP: the light's azimuths phi_i in degrees from the "
                       "tangent +x, any finite numbers, FROM <= TO, STEP > 0 (default: the "
                       "state's one azimuth, 180, and no phi_i column); given, a row per "
                       "(theta_i, phi_i), phi_i fastest, and --plot draws a heat map over both "
                       "when there are several");
        app.add_option("--tolerance", toleranceText,
                       "the relative error the quadrature aims at, in [1e-6, 1e-2] (default "
                       "1e-4); the CSV's error column is its estimate for each row");
        app.add_option("-o,--output", output, "the CSV file; '-' or none: standard output")
            ->type_name("FILE");
        app.add_option("--plot", plot,
                       "also draw the albedo curve (a heat map over theta_i and phi_i with "
                       "several azimuths) into this PNG file")
            ->type_name("FILE");
        app.add_option("--plot-size", plotSize,
                       "WIDTHxHEIGHT of the plot in pixels, each in [" +
                           std::to_string(minWindowSide) + ", " + std::to_string(maxWindowSide) +
                           "] (default 512x512)");
    }

    int check() override {
        std::string error;
        if (!readRange(rangeText, rangeKind::incident, maxAngles, range, error))
            return usageError(error);
        if (!azimuthText.empty()) {
            if (!readRange(azimuthText, rangeKind::azimuth, maxAngles, azimuths, error))
                return usageError(error);
            // Each row is an adaptive integration: the pairs are bounded as the angles are.
            const double rows =
                (std::floor((range.to - range.from) / range.step + 1e-7) + 1) *
                (std::floor((azimuths.to - azimuths.from) / azimuths.step + 1e-7) + 1);
            if (rows > maxAngles)
                return usageError("--incident '" + rangeText + "' and --azimuth '" + azimuthText +
                                  "': at most " + std::to_string(maxAngles) +
                                  " rows (theta_i, phi_i); take a larger STEP");
        }
        if (!readPlotSize(plotSize, width, height, error)) return usageError(error);
        if (plot == "-") return usageError("--plot '-': the plot needs a file path");
        if (!readTolerance(toleranceText, tolerance, error)) return usageError(error);
        if (!noDisplayOptions(state, "albedo", error)) return usageError(error);
        if (!noViewOptions(state, error)) return usageError(error);
        if (const int status = checkState(); status != exitOk) return status;
        return plot.empty() ? exitOk : refuseBeyondDrawingLimit(width, height, "--plot-size");
    }

    std::vector<std::string> outputs() const override { return {output, plot}; }

    int run() override {
        std::string error;
        stateStatus status;
        const stateViewer cam = newStateViewer(state, files, status);
        if (!cam) return reportState(status);

        // Without --azimuth the state's own azimuth, and the table as one angle's rows.
        const bool pairs = !azimuthText.empty();
        const std::vector<float> phis =
            pairs ? rangeValues(azimuths) : std::vector<float>{cam->incidentPhi};
        std::vector<albedoSample> table;
        std::vector<float> thetas;
        try {
            thetas = albedoAngles(range.from, range.to, range.step);
            table = albedoGrid(*cam->currentModel, thetas, phis, 0, tolerance);
        } catch (const std::invalid_argument& e) {
            return usageError("--incident '" + rangeText + "': " + e.what());
        }
        rowLabels labels;
        const std::vector<std::string> thetaLabels = rangeLabels(range, thetas);
        const std::vector<std::string> phiLabels =
            pairs ? rangeLabels(azimuths, phis) : std::vector<std::string>();
        for (std::size_t k = 0; k < table.size(); ++k) {
            labels.theta.push_back(thetaLabels[k / phis.size()]);
            if (pairs) labels.phi.push_back(phiLabels[k % phis.size()]);
        }
        if (!plot.empty()) {
            const std::string label = cam->currentModel->paramValues();
            const std::vector<unsigned char> png =
                phis.size() > 1 ? albedoHeatMapPng(table, thetaLabels, phiLabels, label, width,
                                                   height, tolerance, error)
                                : albedoPlotPng(table, label, width, height, tolerance, error);
            if (png.empty()) return failure("cannot draw the plot " + plot + ": " + error);
            if (!writeFileAtomically(plot, png.data(), png.size(), error)) return failure(error);
        }
        if (!writeOutput(output, csvOf(table, labels), error)) {
            // Both files or neither.
            if (!plot.empty()) ::unlink(plot.c_str());
            return failure(error + (plot.empty() ? "" : "; the plot was not kept"));
        }
        const std::string line = energyLine(table, labels);
        if (!line.empty()) std::cerr << line << "\n";
        return exitOk;
    }
};

}  // namespace

std::unique_ptr<command> makeAlbedoCommand() {
    return std::make_unique<albedoCommand>();
}
