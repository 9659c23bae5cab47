// lobescope-cli sampler: whether the state's importance sampler draws the directions its density
// says, by Pearson's chi-square test at one or more incident angles, with the density's integrals,
// the draws' weights and the sampler's efficiency against cosine sampling.

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "analysis/albedo.h"
#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "cli/angle_range.h"
#include "cli/command.h"
#include "cli/compare_options.h"
#include "cli/output_file.h"
#include "headless/sampler_png.h"
#include "math/number_text.h"

namespace {

constexpr long long minSamples = samplerCheckMinSamples, maxSamples = samplerCheckMaxSamples;
constexpr long long defaultSamples = 1000000;
constexpr long maxStates = 1000;
// The chance of a false alarm for the whole command, not for one angle: run() passes it through
// sidakLevel with the number of angles. By the formula in the --incident help, three angles are
// each tested at 1 - 0.99^(1/3), about 0.00334, and a single angle at 0.01.
constexpr double testLevel = 0.01;

// ANGLE or FROM:TO:STEP in degrees, 0 <= FROM <= TO <= 90, STEP > 0, read and listed as
// albedo reads and lists its incident angles.
bool readAngles(const std::string& text, std::vector<float>& angles, std::string& error) {
    // angles is assigned only after the text has been accepted, so a false return leaves it as it
    // was.
    angleRange range;
    if (!readRange(text, rangeKind::incident, maxStates, range, error)) return false;
    angles = albedoAngles(range.from, range.to, range.step);
    return true;
}

bool readCount(const std::string& text, long long& value, std::string& error) {
    // One message serves both a text that is no integer and a number outside the limits.
    if (!readInteger(text, value) || value < minSamples || value > maxSamples) {
        error = "--samples '" + text + "': expected a whole number of draws in [" +
                std::to_string(minSamples) + ", " + std::to_string(maxSamples) + "] (default " +
                std::to_string(defaultSamples) + ")";
        return false;
    }
    return true;
}

bool readSeed(const std::string& text, std::uint64_t& seed, std::string& error) {
    long long v = 0;
    // A leading + is refused even where readInteger accepts it. The upper end is that of long
    // long, so the cast below keeps every accepted value: 9223372036854775807 still fits the
    // unsigned seed.
    if (!readInteger(text, v) || v < 0 || text[0] == '+') {
        error = "--seed '" + text + "': expected a whole number in [0, " +
                std::to_string(std::numeric_limits<long long>::max()) + "] (default 1)";
        return false;
    }
    seed = static_cast<std::uint64_t>(v);
    return true;
}

// Options of the views: the sampler draws from the model's own fr and takes none.
bool noViewOptions(const stateArgs& args, std::string& error) {
    static const char* const names[] = {"scale",    "cut",  "cone", "turn", "tilt",
                                        "distance", "view", "lobe", "size"};
    // args.given holds the names without their dashes, and only of options that were given, so a
    // view option left at its default passes. The first one found is named in the message.
    for (const auto& given : args.given)
        for (const char* name : names)
            if (given.first == name) {
                error = "--" + std::string(name) +
                        ": an option of the views; sampler draws from the model's own fr and "
                        "takes none";
                return false;
            }
    return true;
}

std::string text(double v) {
    return figureText(v);
}

// The sign and the word both follow chiSquarePasses, so they cannot contradict each other: a
// p-value of 0.2 at level 0.01 gives "p-value 0.2 >= 0.01: pass". The clauses on empty cells,
// pooled cells and impossible draws appear only when their counts are above zero, all inside the
// bracket that the return closes.
std::string chiSquareLine(const samplerCheckResult& r) {
    const chiSquareFigure& f = r.chiSquare;
    std::string line = "chi2: " + text(f.statistic) + " over " + std::to_string(f.dof) +
                       " degrees of freedom, p-value " + text(f.pValue) +
                       (r.chiSquarePasses ? " >= " : " < ") + text(r.significance) +
                       (r.chiSquarePasses ? ": pass" : ": fail") + " (" +
                       std::to_string(r.thetaCells) + " x " + std::to_string(r.phiCells) +
                       " cells in cos theta and phi";
    if (f.emptyCells > 0)
        line += ", " + std::to_string(f.emptyCells) + " where the pdf is 0 left out";
    if (f.pooledCells > 0)
        line += ", " + std::to_string(f.pooledCells) + " expected below 5 pooled, expected " +
                text(f.pooledExpected) + " together";
    if (f.impossibleDraws > 0) line += "; " + text(f.impossibleDraws) + " draws where the pdf is 0";
    return line + ")";
}

// The upper integral is set against 1 - P(below), not against 1, since a density may send some
// draws under the surface: with 0.02 below, 0.98 is expected above. The verdict comes ready in
// integralsPass; the tolerance is only printed here.
std::string integralLine(const samplerCheckResult& r) {
    return "integral: pdf over the sphere " + text(r.sphereIntegral) + ", over the upper " +
           "hemisphere " + text(r.upperIntegral) + " against 1 - P(below) " +
           text(1 - r.belowIntegral) + " (draws below " + text(r.drawsBelow) + ")" +
           (r.integralsPass ? ": pass" : ": fail") + " (tolerance " +
           text(samplerIntegralTolerance) + ")";
}

// The clause on bad draws is the only verdict in this line; the weight error is a plain figure
// without pass or fail.
std::string weightLine(const samplerCheckResult& r) {
    std::string line = "weight: worst relative |weight pdf - fr cos theta_o| " +
                       text(r.worstWeightError) + " over the draws above the surface";
    if (r.badDraws > 0)
        line += "; " + std::to_string(r.badDraws) +
                " draws not a unit direction or of no density: fail";
    return line;
}

std::string efficiencyLine(const samplerCheckResult& r) {
    return "efficiency: " + text(r.efficiency) + " (variance per sample " + text(r.weightVariance) +
           " against cosine sampling's " + text(r.cosineVariance) + "); albedo " + text(r.albedo) +
           " +- " + text(r.albedoError);
}

// check() turns the option texts into angles, samples and seed, and run() works from those values.
// For each angle run() sets the light, lets checkSampler do the test, prints four lines and keeps
// the result with the smallest p-value for the plot. The same model and sampler serve for all
// angles.
class samplerCommand : public command {
  public:
    // The numbers are kept as text so that check() can refuse them with its own messages. The
    // defaults are texts as well and pass through the same readers.
    std::string anglesText, samplesText = std::to_string(defaultSamples), seedText = "1", plot;
    // Empty means that --incident was not given; run() then uses the state's own angle.
    std::vector<float> angles;
    long long samples = defaultSamples;
    std::uint64_t seed = 1;

    // The state's options must already be in app, as get_option throws when the name is missing.
    // Each removal comes before the new option of that name, since CLI11 refuses a duplicate.
    void addOptions(CLI::App& app) override {
        // The state's one incident angle gives way to a list, as in albedo.
        app.remove_option(app.get_option("--incident"));
        app.add_option("--incident", anglesText,
                       "ANGLE or FROM:TO:STEP: the incident angles theta_i in degrees, 0 <= FROM "
                       "<= TO <= 90, STEP > 0 (default the state's, 30); several angles are "
                       "tested at the Sidak level 1 - 0.99^(1/k)");
        app.add_option("--samples", samplesText,
                       "draws at each angle, in [" + std::to_string(minSamples) + ", " +
                           std::to_string(maxSamples) + "] (default 10^6)");
        // Its own seed, of the draws, in place of the state's, of the environment's samples.
        app.remove_option(app.get_option("--seed"));
        app.add_option("--seed", seedText,
                       "the seed of the draws' splitmix64 numbers, a whole number >= 0 "
                       "(default 1)");
        app.add_option("--plot", plot,
                       "also draw the histogram, the integrated pdf and their difference into "
                       "this PNG file (of the angle with the smallest p-value)")
            ->type_name("FILE");
        app.footer(
            "The light lies at the state's azimuth. Exit status 1 when any test fails at any "
            "angle: the chi-square test of the draws against the sampler's own pdf, the pdf's "
            "integrals (1 over the sphere, 1 - P(below) over the upper hemisphere, to 1e-4), or "
            "a draw that is no unit direction; 2 for a wrong command line.");
    }

    int check() override {
        std::string error;
        if (!anglesText.empty() && !readAngles(anglesText, angles, error)) return usageError(error);
        if (!readCount(samplesText, samples, error)) return usageError(error);
        if (!readSeed(seedText, seed, error)) return usageError(error);
        // Standard output carries the report lines, so the PNG bytes cannot go there too.
        if (plot == "-") return usageError("--plot '-': the plot needs a file path");
        if (!noDisplayOptions(state, "sampler", error)) return usageError(error);
        if (!noViewOptions(state, error)) return usageError(error);
        if (const int status = checkState(); status != exitOk) return status;
        // The plot's size is fixed, so the limit can be tested before any draws are made; without
        // --plot it does not matter.
        return plot.empty()
                   ? exitOk
                   : refuseBeyondDrawingLimit(samplerPlotWidth, samplerPlotHeight, "--plot");
    }

    std::vector<std::string> outputs() const override { return {plot}; }

    int run() override {
        stateStatus status;
        const stateViewer cam = newStateViewer(state, files, status);
        if (!cam) return reportState(status);
        brdf& model = *cam->currentModel;
        if (angles.empty()) angles = {cam->incidentTheta};
        const float azimuth = cam->incidentPhi;
        std::shared_ptr<const brdfSampler> sampler;
        try {
            sampler = samplerFor(model);
        } catch (const std::exception& e) {
            return failure(std::string("cannot sample the model: ") + e.what());
        }
        samplerCheckOptions options;
        options.samples = static_cast<std::size_t>(samples);
        options.seed = seed;
        // The level depends on the number of angles, so it is set after an empty list has been
        // filled with the state's angle.
        options.significance = sidakLevel(testLevel, static_cast<int>(angles.size()));
        const bool several = angles.size() > 1;
        bool passes = true;
        samplerCheckResult worst;
        float worstAngle = 0;
        for (const float angle : angles) {
            double wi[3];
            samplerLight(angle, azimuth, wi);
            samplerCheckResult r = checkSampler(*sampler, model, wi, options);
            const std::string prefix = several ? "theta_i " + floatText(angle) + " deg: " : "";
            std::cout << prefix << chiSquareLine(r) << "\n"
                      << prefix << integralLine(r) << "\n"
                      << prefix << weightLine(r) << "\n"
                      << prefix << efficiencyLine(r) << "\n";
            // A failed angle does not stop the loop: the rest are still tested and printed.
            // passes() is read before r may be moved from below.
            passes = passes && r.passes();
            // Empty counts mark that no result is kept yet. After that only a smaller p-value
            // replaces it: 0.4, 0.02 and 0.3 keep the second, and of equal ones the first stays.
            if (worst.counts.empty() || r.chiSquare.pValue < worst.chiSquare.pValue) {
                worst = std::move(r);
                worstAngle = angle;
            }
        }
        std::cout << "sampler: " << (passes ? "pass" : "fail") << " at " << angles.size()
                  << (several ? " incident angles" : " incident angle") << " (azimuth "
                  << floatText(azimuth) << " deg, " << samples << " draws each, seed " << seed
                  << (several ? ", each test at the Sidak level " + text(options.significance)
                              : std::string())
                  << ")\n";
        // The report is out before the plot is tried, so a plot that fails does not hold back the
        // results.
        std::cout.flush();
        if (!plot.empty()) {
            std::string error;
            const std::string label = std::string(model.paramValues()) + "  theta_i " +
                                      floatText(worstAngle) + "  azimuth " + floatText(azimuth);
            const std::vector<unsigned char> png = samplerPlotPng(worst, label, error);
            if (png.empty()) return failure("cannot draw the plot " + plot + ": " + error);
            if (!writeFileAtomically(plot, png.data(), png.size(), error)) return failure(error);
        }
        // The tests alone decide here: a failed one gives exitFailure even when the plot was
        // written.
        return passes ? exitOk : exitFailure;
    }
};

}  // namespace

std::unique_ptr<command> makeSamplerCommand() {
    return std::make_unique<samplerCommand>();
}
