#include "analysis/health.h"

#include <algorithm>
#include <cmath>

#include "analysis/parallel.h"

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

healthReport modelHealth(brdf& model, unsigned threads) {
    healthReport report;
    report.albedo = albedoTable(model, 0, 90, 1, threads);
    bool first = true;
    for (const albedoSample& s : report.albedo) {
        const bool larger = !std::isfinite(s.rho) ? std::isfinite(report.albedoMax.rho)
                                                  : s.rho > report.albedoMax.rho;
        if (first || larger) report.albedoMax = s;
        first = false;
    }
    report.reciprocity = reciprocityError(model, threads);
    return report;
}
