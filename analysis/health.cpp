#include "analysis/health.h"

#include <algorithm>
#include <cmath>

#include "analysis/parallel.h"
#include "brdf/model_file.h"

namespace {

const pVect normal(0, 0, 1);

// ---- reciprocity ----

std::vector<pVect> reciprocityDirections() {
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
            if (t == 0) break;
        }
    }
    return dirs;
}

struct pairValues {
    float a, b;  // fr(L, -V), fr(V, -L)
};

}  // namespace

reciprocityFigure reciprocityError(brdf& model, unsigned threads) {
    const std::vector<pVect> dirs = reciprocityDirections();
    const int n = static_cast<int>(dirs.size());
    // Row i holds the pairs (i, j) for j >= i.
    std::vector<std::vector<pairValues>> rows(n);
    forEachIndex(n, threadsFor(model, threads), [&](int i) {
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
    const double floor = 1e-6 * peak;
    reciprocityFigure figure;
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            const pairValues& p = rows[i][j - i];
            // Reciprocity is a statement about pairs above the surface; below it (or on it) a
            // half vector may be undefined and a model's value a convention.
            if (!(dirs[i].z > 0 && dirs[j].z > 0)) continue;
            // Opposite grazing directions (V = -L up to rounding) leave L + V with only rounding
            // in it: the half vector, and so a microfacet model's value, is then set by that
            // rounding, not by the model, and the two orders need not agree.
            if ((dirs[i] + dirs[j]).norm() < 1e-6f) continue;
            if (!std::isfinite(p.a) || !std::isfinite(p.b)) {
                ++figure.skipped;
                continue;
            }
            ++figure.pairs;
            const double a = p.a, b = p.b;
            const double scale = std::max({std::fabs(a), std::fabs(b), floor});
            const double error = scale > 0 ? std::fabs(a - b) / scale : 0;
            if (error > figure.largest || figure.pairs == 1) {
                figure.largest = error;
                figure.L = dirs[i];
                figure.V = dirs[j];
            }
        }
    }
    return figure;
}

namespace {

const double radiansPerDegree = 3.141592653589793 / 180;

pVect direction(double thetaDeg, double phiDeg) {
    const double theta = thetaDeg * radiansPerDegree, phi = phiDeg * radiansPerDegree;
    return pVect(static_cast<float>(std::sin(theta) * std::cos(phi)),
                 static_cast<float>(std::sin(theta) * std::sin(phi)),
                 static_cast<float>(std::cos(theta)));
}

struct gridDirection {
    double theta, phi;  // degrees
};

std::vector<gridDirection> isotropyGrid() {
    std::vector<gridDirection> grid;
    for (int t = 0; t <= 89; t += t == 85 ? 4 : 5) {
        for (int p = 0; p < 360; p += 15) {
            grid.push_back({double(t), double(p)});
            if (t == 0) break;
        }
    }
    return grid;
}

// One pair's values: as given, mirrored, turned, and how far fr moves when the given
// directions move by the rounding of a float.
struct symmetryValues {
    float given, mirrored, turned;
    double rounding;
};

// The spacing of the floats at a direction's larger horizontal component: the mirror and the
// turn round each component of a direction by up to half of about this much.
float horizontalStep(const pVect& d) {
    const float m = std::max(std::fabs(d.x), std::fabs(d.y));
    return std::nextafter(m, 2.0f) - m;
}

// The change of fr that rounding alone can bring: the sum of the changes one step of each
// horizontal component of L and of V makes (z is the same float in every pair of one pair of
// polar angles), doubled for the two pairs' roundings. Near opposite grazing directions l + v is
// short and a step of either turns h by much more than itself, and a sharp lobe magnifies that:
// such pairs are judged on what the formula does, not on how the directions round.
double roundingChange(brdf& model, pVect L, pVect V, float given) {
    double sum = 0;
    const float stepL = horizontalStep(L), stepV = horizontalStep(V);
    for (int k = 0; k < 4; ++k) {
        pVect l = L, v = V;
        if (k == 0) l.x += stepL;
        if (k == 1) l.y += stepL;
        if (k == 2) v.x += stepV;
        if (k == 3) v.y += stepV;
        const float x = model.fr(l, -v, normal);
        if (std::isfinite(x)) sum += std::fabs(double(x) - given);
    }
    return 2 * sum;
}

void addDifference(symmetryFigure& f, float a, float b, double rounding, double floor,
                   const pVect& L, const pVect& V) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    ++f.pairs;
    const double scale = std::max({std::fabs(double(a)), std::fabs(double(b)), floor});
    const double difference = scale > 0 ? std::fabs(double(a) - b) / scale : 0;
    const double beyond = scale > 0 ? std::max(0.0, difference - rounding / scale) : 0;
    if (beyond > f.largest || f.pairs == 1) {
        f.largest = beyond;
        f.difference = difference;
        f.L = L;
        f.V = V;
    }
}

}  // namespace

isotropyFigure isotropyError(brdf& model, unsigned threads) {
    const std::vector<gridDirection> grid = isotropyGrid();
    const int n = static_cast<int>(grid.size());
    std::vector<std::vector<symmetryValues>> rows(n);
    forEachIndex(n, threadsFor(model, threads), [&](int i) {
        const gridDirection l = grid[i];
        rows[i].reserve(n);
        for (int j = 0; j < n; ++j) {
            const gridDirection v = grid[j];
            // pVect's negation takes a mutable vector.
            pVect L = direction(l.theta, l.phi), V = direction(v.theta, v.phi);
            pVect Vm = direction(v.theta, 2 * l.phi - v.phi);
            pVect Lt = direction(l.theta, l.phi + isotropyTurnDeg);
            pVect Vt = direction(v.theta, v.phi + isotropyTurnDeg);
            const float given = model.fr(L, -V, normal);
            rows[i].push_back({given, model.fr(L, -Vm, normal), model.fr(Lt, -Vt, normal),
                               roundingChange(model, L, V, given)});
        }
    });
    double peak = 0;
    for (const auto& row : rows)
        for (const symmetryValues& p : row)
            for (float x : {p.given, p.mirrored, p.turned})
                if (std::isfinite(x)) peak = std::max(peak, std::fabs(double(x)));
    const double floor = 1e-6 * peak;
    isotropyFigure figure;
    figure.tested = true;
    for (int i = 0; i < n; ++i) {
        const pVect L = direction(grid[i].theta, grid[i].phi);
        for (int j = 0; j < n; ++j) {
            const pVect V = direction(grid[j].theta, grid[j].phi);
            const symmetryValues& p = rows[i][j];
            addDifference(figure.mirror, p.given, p.mirrored, p.rounding, floor, L, V);
            addDifference(figure.rotation, p.given, p.turned, p.rounding, floor, L, V);
        }
    }
    return figure;
}

std::vector<float> healthAlbedoAzimuths() {
    std::vector<float> azimuths;
    for (int a = 0; a < 360; a += healthAzimuthStepDeg) azimuths.push_back(float(a));
    return azimuths;
}

healthReport modelHealth(brdf& model, unsigned threads) {
    healthReport report;
    if (model.isotropic()) {
        report.albedo = albedoTable(model, 0, 90, 1, threads);
    } else {
        // One pool over every (theta, azimuth) pair: the rows near grazing light take the
        // longest, and a pool per azimuth would wait for them twelve times.
        report.albedoAzimuths = healthAlbedoAzimuths();
        report.albedo = albedoGrid(model, albedoAngles(0, 90, 1), report.albedoAzimuths, threads);
    }
    bool first = true;
    for (const albedoSample& s : report.albedo) {
        const bool larger = !std::isfinite(s.rho) ? std::isfinite(report.albedoMax.rho)
                                                  : s.rho > report.albedoMax.rho;
        if (first || larger) report.albedoMax = s;
        first = false;
    }
    report.reciprocity = reciprocityError(model, threads);
    // Only a file's declaration is a claim to test: the library's models answer isotropic()
    // from their own formulas, which their tests hold to it.
    if (dynamic_cast<const fileModel*>(&model) && model.isotropic())
        report.isotropy = isotropyError(model, threads);
    return report;
}
