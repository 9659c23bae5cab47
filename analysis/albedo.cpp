#include "analysis/albedo.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "analysis/albedo_cells.h"
#include "analysis/albedo_frames.h"
#include "analysis/parallel.h"
#include "math/pfloat.h"
#include "math/quadrature.h"

namespace {

// Work limits: panels per ring and per table row. The rule stops there and reports what its
// estimate then is.
constexpr int defaultOuterPanels = 200;
constexpr int defaultInnerPanels = 60;
// The float light of 90 degrees, where a half-vector model is ill-conditioned about -L: the
// rule could refine there forever without the float model's integral getting better defined.
constexpr int belowHorizonOuterPanels = 100;
constexpr int belowHorizonInnerPanels = 20;

// How the tolerance is shared: the outer integral gets half of it, every ring (inner integral)
// a quarter relative to its own value, so that the two together stay under it.
constexpr double outerShare = 0.5;
constexpr double innerShare = 0.25;

// The nested integral in a frame (analysis/albedo_frames.h): the outer rule over x refines on
// its own estimate; each ring's estimate is carried into the result's error.
template <class Frame>
albedoEstimate integrate(brdf& model, const Frame& frame, double tolerance, double noise,
                         int maxOuterPanels = defaultOuterPanels,
                         int maxInnerPanels = defaultInnerPanels) {
    std::vector<quadrature::panel> outerWork, innerWork;
    innerWork.reserve(maxInnerPanels + 1);
    outerWork.reserve(maxOuterPanels + 1);
    const double innerTol = innerShare * tolerance;
    auto ring = [&](double x) {
        const auto r = frame.at(model, x);
        double breaks[maxInnerBreaks];
        const int count = r.breaks(breaks);
        const quadrature::result q = quadrature::adaptive(
            r, breaks, count, 0, innerTol, frame.noiseAt(x), 0, maxInnerPanels, innerWork);
        return quadrature::estimate{q.value * r.jacobian(), q.error * r.jacobian()};
    };
    const std::vector<double> breaks = frame.outerBreaks();
    // The rings are known to innerTol: outer panels whose nodes agree to that are settled.
    const double outerNoise = std::max(innerTol, 0.25 * noise);
    const quadrature::result q =
        quadrature::adaptive(ring, breaks.data(), int(breaks.size()), 0, outerShare * tolerance,
                             outerNoise, 0, maxOuterPanels, outerWork);
    const double error = q.value != 0 ? q.error / std::fabs(q.value) : (q.error > 0 ? 1.0 : 0.0);
    return {q.value, std::isfinite(q.value) ? error : q.value};
}

albedoEstimate albedoAt(brdf& model, const pVect& L, double tolerance) {
    const lobeShape lobe = model.lobe();
    if (lobe.thetaHCells > 0 && lobe.thetaDCells > 0 && lobe.phiDCells > 0)
        return cellAlbedo(model, L, lobe, tolerance);
    switch (lobe.follows) {
        // Light below the horizon puts -L, where the float model is ill-conditioned, at the
        // edge of the half-vector rings but at the pole of the mirror frame, whose rounding
        // bands the mirror frame follows.
        case lobeShape::axis::halfVector:
            if (L.z < 0) break;
            return integrate(model, halfFrame(L, lobe), tolerance, lobe.noise);
        case lobeShape::axis::none:
            return integrate(model, normalFrame(L, lobe), tolerance, lobe.noise);
        case lobeShape::axis::mirror:
        case lobeShape::axis::unknown:
            break;
    }
    if (L.z < 0 && lobe.follows == lobeShape::axis::halfVector)
        return integrate(model, mirrorFrame(L, lobe), tolerance, lobe.noise,
                         belowHorizonOuterPanels, belowHorizonInnerPanels);
    return integrate(model, mirrorFrame(L, lobe), tolerance, lobe.noise);
}

void checkAngle(double theta, const char* what) {
    if (!(theta >= 0 && theta <= 90)) {
        throw std::invalid_argument(std::string(what) + " must lie in [0, 90] degrees, got " +
                                    std::to_string(theta));
    }
}

void checkAzimuth(double azimuth) {
    if (!std::isfinite(azimuth)) {
        throw std::invalid_argument("the light's azimuth must be a finite number of degrees, got " +
                                    std::to_string(azimuth));
    }
}

// The bounds as floats count as the bounds: a tolerance read as a float (the command line's)
// of 1e-6 is 9.99999997e-7.
void checkTolerance(double tolerance) {
    if (!(tolerance >= double(float(albedoToleranceMin)) &&
          tolerance <= double(float(albedoToleranceMax)) * (1 + 1e-7))) {
        throw std::invalid_argument("the tolerance must lie in [1e-6, 1e-2], got " +
                                    std::to_string(tolerance));
    }
}

}  // namespace

pVect albedoIncidentDirection(float thetaDeg, float azimuthDeg) {
    pVect L;
    L.setSphereVertex(pFloat::degRad(thetaDeg), pFloat::degRad(azimuthDeg), pVect(0, 0, 0), 1);
    return L;
}

albedoEstimate albedoEstimateAt(brdf& model, float thetaDeg, double tolerance, float azimuthDeg) {
    checkAngle(thetaDeg, "the incident angle");
    checkAzimuth(azimuthDeg);
    checkTolerance(tolerance);
    return albedoAt(model, albedoIncidentDirection(thetaDeg, azimuthDeg), tolerance);
}

double directionalAlbedo(brdf& model, float thetaDeg, double tolerance) {
    return albedoEstimateAt(model, thetaDeg, tolerance).rho;
}

std::vector<float> albedoAngles(double from, double to, double step) {
    checkAngle(from, "the first angle");
    checkAngle(to, "the last angle");
    if (!(to >= from)) throw std::invalid_argument("the last angle must not precede the first");
    if (!(step > 0)) throw std::invalid_argument("the angle step must be greater than 0");
    const long count = static_cast<long>(std::floor((to - from) / step + 1e-7)) + 1;
    std::vector<float> angles;
    angles.reserve(count);
    for (long k = 0; k < count; ++k) {
        angles.push_back(static_cast<float>(std::min(to, from + double(k) * step)));
    }
    return angles;
}

std::vector<albedoSample> albedoTable(brdf& model, double from, double to, double step,
                                      unsigned threads, double tolerance, float azimuthDeg) {
    return albedoGrid(model, albedoAngles(from, to, step), {azimuthDeg}, threads, tolerance);
}

std::vector<albedoSample> albedoGrid(brdf& model, const std::vector<float>& thetasDeg,
                                     const std::vector<float>& azimuthsDeg, unsigned threads,
                                     double tolerance) {
    checkTolerance(tolerance);
    for (float t : thetasDeg) checkAngle(t, "the incident angle");
    for (float a : azimuthsDeg) checkAzimuth(a);
    const std::size_t n = azimuthsDeg.size();
    std::vector<albedoSample> table(thetasDeg.size() * n);
    // Rows toward grazing light cost the most (a table's pieces there may need the finer
    // rules): they are started first, so that none is left to one thread at the end.
    std::vector<int> order(table.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return thetasDeg[a / n] > thetasDeg[b / n]; });
    forEachIndex(static_cast<int>(table.size()), threadsFor(model, threads), [&](int i) {
        const int k = order[i];
        const float theta = thetasDeg[k / n], azimuth = azimuthsDeg[k % n];
        const albedoEstimate e =
            albedoAt(model, albedoIncidentDirection(theta, azimuth), tolerance);
        table[k] = {theta, e.rho, e.error, azimuth};
    });
    return table;
}
