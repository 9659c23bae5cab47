// lobescope-cli check: the health report of a state's model, one line per figure.

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>

#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "brdf/measured.h"
#include "cli/command.h"
#include "cli/compare_options.h"
#include "cli/model_file_option.h"
#include "math/number_text.h"
#include "viewer/sampling.h"
#include "viewer/view_values.h"

namespace {

std::string shortText(double v) {
    return figureText(v);
}

// A unit direction as its polar angle and azimuth in degrees.
std::string directionText(const pVect& d) {
    const double degree = 180 / 3.141592653589793;
    // Clamped because rounding can leave the z of a unit float vector just beyond 1, where acos
    // gives NaN.
    const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, double(d.z)))) * degree;
    double phi = std::atan2(double(d.y), double(d.x)) * degree;
    // atan2 gives -180 to 180 degrees; the shift reports azimuths from 0 up, so (0, -1, 0) reads
    // phi 270 rather than -90.
    if (phi < 0) phi += 360;
    return "(theta " + shortText(theta) + ", phi " + shortText(phi) + " deg)";
}

std::string albedoLine(const healthReport& r) {
    const albedoSample& m = r.albedoMax;
    std::string verdict = !std::isfinite(m.rho) ? "not finite"
                          : albedoGains(m)      ? "above 1: the model gains energy there"
                          : m.rho - 1 > albedoGainMargin
                              ? "above 1 only within the error estimate " + shortText(m.error)
                              : "at most 1 within float rounding (2^-23): no energy gain";
    if (r.albedoAzimuths.empty())
        return "albedo: largest " + shortText(m.rho) + " at theta_i " + floatText(m.thetaDeg) +
               " deg over 0:90:1 (" + verdict + ")";
    // Not isotropic: the albedo depends on the light's azimuth too, and the figure is the
    // largest over the turn.
    return "albedo: largest " + shortText(m.rho) + " at theta_i " + floatText(m.thetaDeg) +
           " deg, phi_i " + floatText(m.azimuthDeg) +
           " deg over theta_i 0:90:1 at the light "
           "azimuths phi_i 0:" +
           floatText(r.albedoAzimuths.back()) + ":" + std::to_string(healthAzimuthStepDeg) +
           " deg, the model not being isotropic (" + verdict + ")";
}

std::string reciprocityLine(const reciprocityFigure& f) {
    std::string line = "reciprocity: largest relative error |fr(L,-V) - fr(V,-L)| " +
                       shortText(f.largest) + " over " + std::to_string(f.pairs) +
                       " direction pairs with both directions above the surface";
    // L and V name the worst pair, so they are printed only when some pair has an error above 0.
    line += f.largest > 0 ? ", at L " + directionText(f.L) + ", V " + directionText(f.V)
                          : " (exactly reciprocal on them)";
    if (f.skipped > 0) line += "; " + std::to_string(f.skipped) + " pairs not finite, left out";
    return line;
}

// One of the two tests of a declared isotropy: its largest difference beyond what the float
// rounding of the directions makes, the pair, the pair's whole difference, the verdict.
std::string symmetryLine(const char* test, const symmetryFigure& f) {
    std::string line =
        std::string("isotropy, ") + test + ": largest relative difference beyond float rounding " +
        shortText(f.largest) + " over " + std::to_string(f.pairs) + " direction pairs";
    if (f.pairs > 0)
        line += ", at L " + directionText(f.L) + ", V " + directionText(f.V) + " (in all " +
                shortText(f.difference) + ")";
    line += f.largest <= isotropyTolerance
                ? ", within " + shortText(isotropyTolerance)
                : ", above " + shortText(isotropyTolerance) +
                      ": the file declares isotropic, but its formula is not";
    return line;
}

std::string countLine(const char* what, long count, long evaluated) {
    return std::string(what) + ": " + std::to_string(count) + " of " + std::to_string(evaluated) +
           " values the views and the lobe evaluate at " +
           std::to_string(healthIncidentAngles().size()) + " incident angles";
}

// A measured material's missing data: the share of the file's bins not measured, and the
// share of the lookup weight on unmeasured bins over the samples of the two plots and the disk
// at every incident angle the report covers.
std::string unmeasuredLine(camera& cam, const rMeasured& m) {
    // The loop below moves the camera through the report's angles, so the state's own angle is
    // kept here and put back before returning.
    const float incident = cam.incidentTheta;
    const pVect up(0, 0, 1);
    double missing = 0;
    long samples = 0;
    auto add = [&](const pVect& L, pVect d) {
        // Adds the unmeasured part of one lookup: a measured share of 0.25 adds 0.75. The
        // direction is negated as in the fr(L, -V) of the reciprocity figure.
        missing += 1 - m.measuredShare(L, -d, up);
        ++samples;
    };
    for (const float angle : healthIncidentAngles()) {
        cam.incidentTheta = angle;
        // Taken anew for each angle, after incidentTheta is set, because it is derived from the
        // camera.
        const pVect L = plotIncidentDirection(cam);
        for (int k = 0; k < cutPlaneSamples; ++k) add(L, cutPlaneDirection(cam, k));
        for (int i = 0; i < cylinderSamples; ++i) add(L, cylinderDirection(cam, i));
        for (const diskCell& c : areaDiskCells(cam)) add(L, c.d);
    }
    cam.incidentTheta = incident;
    // The two shares can differ widely: the first counts bins of the file, the second how much the
    // drawn samples lean on the missing ones. A sum of 50 over 1000 samples gives 5%.
    return "unmeasured: " + shortText(100 * m.unmeasuredBinShare()) + "% of the file's bins; " +
           shortText(100 * missing / samples) + "% of the lookup weight over the " +
           std::to_string(samples) + " samples of the plots and the disk at " +
           std::to_string(healthIncidentAngles().size()) + " incident angles";
}

// The albedo at the angle of the table's largest, estimated again by the model's importance
// sampler, beside the quadrature's: a second, independent reckoning of the same integral. None
// for a model without a sampler.
constexpr std::size_t sampledAlbedoDraws = 1000000;
std::string sampledAlbedoLine(brdf& model, const albedoSample& at) {
    std::shared_ptr<const brdfSampler> sampler;
    try {
        sampler = samplerFor(model);
    } catch (const std::exception&) {
        return "";
    }
    const pVect L = albedoIncidentDirection(at.thetaDeg, at.azimuthDeg);
    const double wi[3] = {L.x, L.y, L.z};
    const sampledAlbedoFigure f = sampledAlbedo(*sampler, model, wi, sampledAlbedoDraws);
    std::string line = "sampled albedo: " + shortText(f.albedo) + " +- " +
                       shortText(f.standardError) + " (standard error of " +
                       std::to_string(f.samples) + " draws of the model's sampler) at theta_i " +
                       floatText(at.thetaDeg) + " deg, against the quadrature's " +
                       shortText(at.rho);
    if (f.standardError > 0)
        line += " (" + shortText(std::fabs(f.albedo - at.rho) / f.standardError) +
                " standard errors apart)";
    return line;
}

class checkCommand : public command {
  public:
    void addOptions(CLI::App& app) override {
        // The report covers every incident angle the keys and drags reach, not one.
        app.remove_option(app.get_option("--incident"));
        app.footer(
            "Exit status 1 when any value is not finite or negative (for a model file, also any "
            "value of its formula drawn as 0, or a declared isotropy its formula breaks by more "
            "than 1e-5), or a figure reported is not finite, 0 otherwise; "
            "an albedo above 1 or a reciprocity error is reported, not judged. Every incident "
            "angle the "
            "keys and drags reach is checked, so --incident is not taken. The albedo of a model "
            "that is not isotropic (a model file without the isotropic declaration, an "
            "anisotropic model with unequal roughnesses) is taken at the light azimuths 0, 30, "
            "..., 330 deg and its largest reported with the azimuth where it occurs.");
    }

    int check() override {
        std::string error;
        if (!noDisplayOptions(state, "check", error)) return usageError(error);
        return checkState();
    }

    int run() override {
        std::string error;
        stateStatus status;
        const stateViewer cam = newStateViewer(state, files, status);
        if (!cam) return reportState(status);
        // A model file's formula may give values the model draws as 0: they are counted
        // over the same evaluations, and judged as the views' own negative values are.
        fileModel* file = cam.modelFile == cam->currentModel ? cam.modelFile : nullptr;
        if (file) file->resetBadValues();
        const healthReport report = checkHealth(*cam);
        std::cout << albedoLine(report) << "\n"
                  << reciprocityLine(report.reciprocity) << "\n"
                  << countLine("non-finite", report.values.nonFinite, report.values.evaluated)
                  << "\n"
                  << countLine("negative", report.values.negative, report.values.evaluated) << "\n";
        if (report.isotropy.tested)
            std::cout << symmetryLine("mirror through the plane of incidence",
                                      report.isotropy.mirror)
                      << "\n"
                      << symmetryLine("both directions turned 17 deg about the normal",
                                      report.isotropy.rotation)
                      << "\n";
        if (file)
            std::cout << "model file: " << file->badValues()
                      << " values of the formula negative, infinite or NaN, drawn as 0, over "
                         "every evaluation above\n";
        if (const auto* measured = dynamic_cast<const rMeasured*>(cam->currentModel))
            std::cout << unmeasuredLine(*cam, *measured) << "\n";
        if (const std::string line = sampledAlbedoLine(*cam->currentModel, report.albedoMax);
            !line.empty())
            std::cout << line << "\n";
        std::cout.flush();
        if (!std::cout) return failure("cannot write the report to standard output");
        const bool finiteFigures =
            std::isfinite(report.albedoMax.rho) && std::isfinite(report.reciprocity.largest);
        const bool fileClean = !file || file->badValues() == 0;
        return report.healthy() && finiteFigures && fileClean ? exitOk : exitFailure;
    }
};

}  // namespace

std::unique_ptr<command> makeCheckCommand() {
    return std::make_unique<checkCommand>();
}
