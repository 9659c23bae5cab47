/*
 * Puts a reflectance model through three numerical checks: its albedo over the incident angles,
 * how far it departs from reciprocity, and how many of the values a view evaluates are non-finite
 * or negative. checkHealth runs them one after another and gathers the figures in one report. The
 * last two spread their work over threads through forEachIndex, where each task writes only its
 * own slot and the calling thread merges the slots after the join. The model's fr is therefore
 * called from several threads at once.
 */
#include "viewer/health.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "viewer/sampling.h"

namespace {

const pVect normal(0, 0, 1);

// Runs task(k) for k in [0, count) on the given number of threads (0: every core).
template <class Task>
void forEachIndex(int count, unsigned threads, Task task) {
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of one.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max(count, 1)));
    // The threads draw indices from one counter, so each index runs exactly once and a slow task
    // holds up only its own thread.
    std::atomic<int> next(0);
    auto work = [&] {
        for (int k = next++; k < count; k = next++) task(k);
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too; with one thread nothing is spawned.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // The workers hold references to next and task, so they must finish before this function
    // returns.
    for (std::thread& t : pool) t.join();
}

// ---- reciprocity ----

std::vector<pVect> reciprocityDirections() {
    // Gives 505 directions: 22 polar angles, of which 0 contributes one and the other 21
    // contribute 24 azimuths each. The steps tighten near 90 degrees to probe grazing directions.
    std::vector<double> polar;
    for (int t = 0; t <= 85; t += 5) polar.push_back(t);
    for (double t : {89.0, 89.9, 89.99, 90.0}) polar.push_back(t);
    const double degree = 3.141592653589793 / 180;
    std::vector<pVect> dirs;
    for (double t : polar) {
        for (int p = 0; p < 360; p += 15) {
            const double theta = t * degree, phi = p * degree;
            dirs.emplace_back(static_cast<float>(std::sin(theta) * std::cos(phi)),
                              static_cast<float>(std::sin(theta) * std::sin(phi)),
                              static_cast<float>(std::cos(theta)));
            // At the pole every azimuth gives the same vector, so one is enough.
            if (t == 0) break;
        }
    }
    return dirs;
}

struct pairValues {
    float a, b;  // fr(L, -V), fr(V, -L)
};

// ---- view values ----

// Forwards every evaluation to the model and counts what comes back.
class countingModel : public brdf {
  public:
    brdf& model;
    valueCounts counts;
    explicit countingModel(brdf& m) : model(m) {}
    float fr(pVect in, pVect out, pVect n) override {
        const float v = model.fr(in, out, n);
        ++counts.evaluated;
        // Tested first, so negative infinity counts as non-finite and not as negative.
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

// walkIcosaedre needs a receiver for its triangles; here only the evaluations made on the way
// matter.
class discardTriangles : public brdfGeom::triangleSink {
  public:
    void triangle(const pVect[3], const pVect[3]) override {}
};

valueCounts countAtAngle(const camera& cam, brdf& model, float thetaDeg) {
    // The angle is set in a copy, so threads working on other angles keep their own.
    camera c = cam;
    c.incidentTheta = thetaDeg;
    countingModel counting(model);
    // Both plots write here and nobody reads it, so the second may overwrite the first;
    // thread_local keeps the threads apart.
    static thread_local float tab[cylinderSamples];
    std::vector<float> disk;
    sampleCutPlane(c, counting, tab);
    sampleCylinderPlane(c, counting, tab);
    sampleAreaDisk(c, counting, disk);
    discardTriangles sink;
    c.geom.walkIcosaedre(&counting, lobeIncidentDirection(c), c.brdfScale, sink);
    return counting.counts;
}

}  // namespace

reciprocityFigure reciprocityError(brdf& model, unsigned threads) {
    const std::vector<pVect> dirs = reciprocityDirections();
    const int n = static_cast<int>(dirs.size());
    // Row i holds the pairs (i, j) for j >= i.
    std::vector<std::vector<pairValues>> rows(n);
    // Pairs with j < i are left out because they hold the same two values, swapped.
    forEachIndex(n, threads, [&](int i) {
        rows[i].reserve(n - i);
        for (int j = i; j < n; ++j) {
            pVect L = dirs[i], V = dirs[j];
            rows[i].push_back({model.fr(L, -V, normal), model.fr(V, -L, normal)});
        }
    });
    double peak = 0;
    for (const auto& row : rows)
        for (const pairValues& p : row) {
            if (std::isfinite(p.a)) peak = std::max(peak, std::fabs(double(p.a)));
            if (std::isfinite(p.b)) peak = std::max(peak, std::fabs(double(p.b)));
        }
    // Keeps tiny values from dominating the relative error. With a peak of 10 the floor is 1e-5,
    // so 1e-9 against 3e-9 gives 2e-4 instead of 0.67.
    const double floor = 1e-6 * peak;
    reciprocityFigure figure;
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            const pairValues& p = rows[i][j - i];
            if (!std::isfinite(p.a) || !std::isfinite(p.b)) {
                ++figure.skipped;
                continue;
            }
            ++figure.pairs;
            const double a = p.a, b = p.b;
            const double scale = std::max({std::fabs(a), std::fabs(b), floor});
            const double error = scale > 0 ? std::fabs(a - b) / scale : 0;
            // The first counted pair is taken even at error 0, so that L and V are set whenever a
            // pair was compared.
            if (error > figure.largest || figure.pairs == 1) {
                figure.largest = error;
                figure.L = dirs[i];
                figure.V = dirs[j];
            }
        }
    }
    return figure;
}

std::vector<float> healthIncidentAngles() {
    std::vector<float> angles;
    for (int k = 0; k <= 90; ++k) angles.push_back(float(k));
    for (float a : {1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f}) angles.push_back(a);
    // What a drag leaves: incidentTheta + dy / 5.0 for a pixel, formed in double and rounded.
    const float dragStarts[] = {0, 1e-6f, 45, 89};
    const double dragSteps[] = {0.2, 0.2, 0.2, -0.2};
    for (int k = 0; k < 4; ++k) angles.push_back(static_cast<float>(dragStarts[k] + dragSteps[k]));
    return angles;
}

valueCounts countViewValues(const camera& cam, brdf& model, unsigned threads) {
    const std::vector<float> angles = healthIncidentAngles();
    // The cells are worked out once per window size and cached: do that before the threads.
    areaDiskCells(cam);
    std::vector<valueCounts> perAngle(angles.size());
    forEachIndex(static_cast<int>(angles.size()), threads,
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
    healthReport report;
    brdf& model = *cam.currentModel;
    report.albedo = albedoTable(model, 0, 90, 1, threads);
    bool first = true;
    for (const albedoSample& s : report.albedo) {
        // A non-finite albedo outranks a finite one: 0.4, NaN, 0.9 leaves NaN as the maximum,
        // since comparing 0.9 with NaN is false.
        const bool larger = !std::isfinite(s.rho) ? std::isfinite(report.albedoMax.rho)
                                                  : s.rho > report.albedoMax.rho;
        if (first || larger) report.albedoMax = s;
        first = false;
    }
    report.reciprocity = reciprocityError(model, threads);
    report.values = countViewValues(cam, model, threads);
    return report;
}
