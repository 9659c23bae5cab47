/*
 * Counts how many BRDF values come out non-finite or negative when the plots, the disk and the
 * lobe are sampled over a list of incident angles. A wrapper around the model tallies each result
 * as the ordinary sampling code asks for it, so the drawn values themselves are thrown away.
 * Angles are spread over threads, each with its own tally, and the tallies are summed at the end.
 */
#include "viewer/view_values.h"

#include "analysis/parallel.h"
#include "viewer/sampling.h"

namespace {

// ---- view values ----

// Forwards every evaluation to the model and counts what comes back.
class countingModel : public brdf {
  public:
    brdf& model;
    valueCounts counts;
    // Holds a reference, so the model must outlive the wrapper. The counts are plain fields, so
    // one wrapper must not be shared between threads.
    explicit countingModel(brdf& m) : model(m) {}
    float fr(pVect in, pVect out, pVect n) override {
        const float v = model.fr(in, out, n);
        ++counts.evaluated;
        // Tested first so that negative infinity counts once, as non-finite; -0 and NaN both fail
        // the v < 0 test.
        if (!std::isfinite(v)) {
            ++counts.nonFinite;
        } else if (v < 0) {
            ++counts.negative;
        }
        return v;
    }
    int nbParam() override { return model.nbParam(); }
    void resetParam(int i) override { model.resetParam(i); }
    void changeParam(int i, float step) override { model.changeParam(i, step); }
    char* paramValues() override { return model.paramValues(); }
};

class discardTriangles : public brdfGeom::triangleSink {
  public:
    void triangle(const pVect[3], const pVect[3]) override {}
};

valueCounts countAtAngle(const camera& cam, brdf& model, float thetaDeg) {
    // A private copy: other threads read cam at the same time.
    camera c = cam;
    c.incidentTheta = thetaDeg;
    countingModel counting(model);
    // Both plots overwrite this buffer; the cylinder's 360 samples are the larger need, the cut
    // plane's being 91.
    static thread_local float tab[cylinderSamples];
    std::vector<float> disk;
    sampleCutPlane(c, counting, tab);
    sampleCylinderPlane(c, counting, tab);
    // Passing the model explicitly evaluates every cell through the counter, even when
    // cam.display.compare is set.
    sampleAreaDisk(c, counting, disk);
    discardTriangles sink;
    c.geom.walkIcosaedre(&counting, lobeIncidentDirection(c), c.brdfScale, sink);
    return counting.counts;
}

}  // namespace

std::vector<float> healthIncidentAngles() {
    std::vector<float> angles;
    for (int k = 0; k <= 90; ++k) angles.push_back(float(k));
    for (float a : {1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f}) angles.push_back(a);
    // What a drag leaves: incidentTheta + dy / 5.0 for a pixel, formed in double and rounded.
    const float dragStarts[] = {0, 1e-6f, 45, 89};
    const double dragSteps[] = {0.2, 0.2, 0.2, -0.2};
    // For example 89 - 0.2 gives 88.8; the list ends with 91 + 6 + 4 = 101 angles.
    for (int k = 0; k < 4; ++k) angles.push_back(static_cast<float>(dragStarts[k] + dragSteps[k]));
    return angles;
}

valueCounts countViewValues(const camera& cam, brdf& model, unsigned threads) {
    const std::vector<float> angles = healthIncidentAngles();
    // The cells are worked out once per window size and cached: do that before the threads.
    areaDiskCells(cam);
    // One slot per angle, each written by a single index, so no lock is needed.
    std::vector<valueCounts> perAngle(angles.size());
    forEachIndex(static_cast<int>(angles.size()), threadsFor(model, threads),
                 [&](int k) { perAngle[k] = countAtAngle(cam, model, angles[k]); });
    valueCounts total;
    for (const valueCounts& c : perAngle) {
        total.evaluated += c.evaluated;
        total.nonFinite += c.nonFinite;
        total.negative += c.negative;
    }
    return total;
}

healthReport checkHealth(const camera& cam, unsigned threads) {
    healthReport report = modelHealth(*cam.currentModel, threads);
    report.values = countViewValues(cam, *cam.currentModel, threads);
    return report;
}
