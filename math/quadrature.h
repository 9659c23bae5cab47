#ifndef LOBESCOPE_MATH_QUADRATURE_H
#define LOBESCOPE_MATH_QUADRATURE_H

#include <algorithm>
#include <cmath>
#include <vector>

// One-dimensional adaptive integration in double precision: the 15-point Gauss-Kronrod rule
// with its embedded 7-point Gauss rule on each panel, and global refinement (the panel with
// the largest error estimate is halved first).
namespace quadrature {

struct panel {
    double a, b;
    double value;    // the Kronrod estimate of the integral over [a, b]
    double error;    // its error estimate
    int strikes;     // halvings in a row, up to this panel, that did not halve the error
    double carried;  // the Kronrod rule applied to the errors of the integrand's values
};

// An integrand value known to within error: what an inner integral of a nested one returns.
// Its error is carried through the rule into the outer result's error (not refined away).
struct estimate {
    double value, error;
};
inline double valueOf(double v) {
    return v;
}
inline double valueOf(const estimate& e) {
    return e.value;
}
inline double errorOf(double) {
    return 0;
}
inline double errorOf(const estimate& e) {
    return e.error;
}

// A panel with this many strikes is settled: never refined again, its error counted aside.
constexpr int settledStrikes = 3;

struct result {
    double value;
    double error;  // sum of the panels' estimates, the settled ones and carried errors included
    int panels;
    bool converged;  // false when the panel budget ran out first (settled panels aside)
};

// Abscissae of the 15-point Kronrod rule on [-1, 1] (the positive half, the centre last); the
// odd-numbered ones are the 7-point Gauss nodes.
constexpr double kronrodNodes[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.000000000000000000000000000000000};
constexpr double kronrodWeights[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr double gaussWeights[4] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// The rule on one panel. The error estimate is |Kronrod - Gauss| scaled as in the classic
// adaptive integrators: for a smooth integrand the Kronrod value is far more accurate than the
// difference says (it is really the error of the 7-point rule), so small differences are shrunk
// by (200 |K - G| / spread)^1.5, where spread is the rule applied to |f - mean|. The floor is
// noise times the rule applied to |f|: the level at which f's own rounding (a model evaluated
// in single precision, or an inner integral known to its tolerance) makes the nodes disagree,
// plus absNoise, an absolute uncertainty of every value, times the panel's width.
template <class F>
panel gaussKronrod15(F& f, double a, double b, double noise, double absNoise) {
    const double centre = 0.5 * (a + b);
    const double half = 0.5 * (b - a);
    double fv[15], ev[15];
    auto at = [&](int k, double x) {
        const auto r = f(x);
        fv[k] = valueOf(r);
        ev[k] = errorOf(r);
    };
    at(7, centre);
    for (int j = 0; j < 7; ++j) {
        const double dx = half * kronrodNodes[j];
        at(j, centre - dx);
        at(14 - j, centre + dx);
    }
    double kronrod = kronrodWeights[7] * fv[7];
    double gauss = gaussWeights[3] * fv[7];
    double absSum = kronrodWeights[7] * std::fabs(fv[7]);
    double carried = kronrodWeights[7] * ev[7];
    for (int j = 0; j < 7; ++j) {
        const double pair = fv[j] + fv[14 - j];
        kronrod += kronrodWeights[j] * pair;
        absSum += kronrodWeights[j] * (std::fabs(fv[j]) + std::fabs(fv[14 - j]));
        carried += kronrodWeights[j] * (ev[j] + ev[14 - j]);
        if (j % 2 == 1) gauss += gaussWeights[j / 2] * pair;
    }
    const double mean = 0.5 * kronrod;
    double spread = kronrodWeights[7] * std::fabs(fv[7] - mean);
    for (int j = 0; j < 7; ++j) {
        spread += kronrodWeights[j] * (std::fabs(fv[j] - mean) + std::fabs(fv[14 - j] - mean));
    }
    // How far apart the node values' own errors alone could put the two rules: that much of
    // |K - G| is the inner integrals' error, already counted in carried, not the rule's.
    double explained = std::fabs(kronrodWeights[7] - gaussWeights[3]) * ev[7];
    for (int j = 0; j < 7; ++j) {
        const double w = kronrodWeights[j] - (j % 2 == 1 ? gaussWeights[j / 2] : 0);
        explained += std::fabs(w) * (ev[j] + ev[14 - j]);
    }
    const double scale = std::fabs(half);
    const double raw = std::max(0.0, std::fabs((kronrod - gauss) * half) - explained * scale);
    spread *= scale;
    panel p{a, b, kronrod * half, raw, 0, carried * scale};
    // With |K - G| at or under the floor the panel is noise: its nodes already sample f as
    // finely as f is defined, and halving it would only resample the rounding. Such a panel is
    // settled at once. The test is on the raw difference: the scaling below would blow noise
    // up on a panel where f barely varies.
    if (raw <= (noise * absSum + 2 * absNoise) * scale) {
        p.strikes = settledStrikes;
    } else if (spread != 0) {
        p.error = spread * std::min(1.0, std::pow(200 * raw / spread, 1.5));
    }
    return p;
}

namespace detail {
inline bool smallerError(const panel& p, const panel& q) {
    return p.error < q.error;
}
}  // namespace detail

// Integrates f over [breaks[0], breaks[count - 1]], starting from one panel between each pair
// of neighbouring break points (ascending; empty pairs are skipped), until the summed error
// estimate of the unsettled panels is at most max(absTol, relTol |value|) (a global budget: the
// panel with the largest estimate is halved first, wherever it lies) or maxPanels panels exist.
// noise and absNoise are the relative and absolute levels below which f's values are rounding
// (see gaussKronrod15). A
// non-finite value stops the refinement at once and is returned as it is. work is scratch
// space, reused between calls so that a nested integration does not allocate in its inner loop.
template <class F>
result adaptive(F&& f, const double* breaks, int count, double absTol, double relTol, double noise,
                double absNoise, int maxPanels, std::vector<panel>& work) {
    work.clear();
    double value = 0, error = 0, settled = 0;
    auto keep = [&](panel p) {
        value += p.value;
        settled += p.carried;
        if (p.strikes >= settledStrikes) {
            settled += p.error;
            p.error = 0;
        }
        error += p.error;
        work.push_back(p);
        std::push_heap(work.begin(), work.end(), detail::smallerError);
    };
    for (int i = 0; i + 1 < count; ++i) {
        if (breaks[i + 1] > breaks[i])
            keep(gaussKronrod15(f, breaks[i], breaks[i + 1], noise, absNoise));
    }
    int halvings = 0;
    while (std::isfinite(value) && error > std::max(absTol, relTol * std::fabs(value)) &&
           int(work.size()) < maxPanels) {
        std::pop_heap(work.begin(), work.end(), detail::smallerError);
        const panel worst = work.back();
        if (worst.error <= 0) break;  // only settled panels are left
        work.pop_back();
        const double mid = 0.5 * (worst.a + worst.b);
        // A panel too narrow to halve in double: keep it, the budget is spent.
        if (!(mid > worst.a && mid < worst.b)) {
            work.push_back(worst);
            std::push_heap(work.begin(), work.end(), detail::smallerError);
            break;
        }
        value -= worst.value;
        error -= worst.error;
        settled -= worst.carried;
        panel left = gaussKronrod15(f, worst.a, mid, noise, absNoise);
        panel right = gaussKronrod15(f, mid, worst.b, noise, absNoise);
        // No integrand here jumps, so once a feature is resolved halving a panel cuts its error
        // at least fourfold for a smooth or kinked f. When halvings in a row do not even halve
        // it, what remains is a staircase (fr is a float, and so is every angle it works from):
        // the halves are settled, kept with their estimate but never refined again.
        if (left.error + right.error > 0.5 * worst.error) {
            // Each half counts its own: a half settled as noise must not settle its sibling.
            left.strikes = std::max(left.strikes, worst.strikes + 1);
            right.strikes = std::max(right.strikes, worst.strikes + 1);
        }
        keep(left);
        keep(right);
        // Re-summed now and then rather than only updated by differences, so that cancellation
        // cannot build up.
        if (++halvings % 64 == 0) {
            value = error = 0;
            for (const panel& p : work) {
                value += p.value;
                error += p.error;
            }
        }
    }
    const bool converged =
        std::isfinite(value) && error <= std::max(absTol, relTol * std::fabs(value));
    return {value, error + settled, int(work.size()), converged};
}

}  // namespace quadrature

#endif
