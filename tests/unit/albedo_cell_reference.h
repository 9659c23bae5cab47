#ifndef LOBESCOPE_TESTS_UNIT_ALBEDO_CELL_REFERENCE_H
#define LOBESCOPE_TESTS_UNIT_ALBEDO_CELL_REFERENCE_H

// An independent reference for the albedo of a measured table, exact to the table's cells: a
// fixed Gauss-Legendre product rule in outgoing polar angles (theta_o, phi_o) about the normal,
// each ring cut wherever one of the table's index coordinates passes a cell centre. The
// crossings are found numerically, by sampling the ring and bisecting, from the angles as
// tests/support/merl_writer.h defines them, so that nothing is shared with the quadrature under
// test but fr. The outer axis is cut into equal panels; the rule runs at two panel counts and
// the difference is the reference's own error (Richardson's check), which a test must find
// well under the accuracy it asks of the quadrature.

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "brdf/brdf.h"
#include "math/pvect.h"
#include "support/merl_writer.h"
#include "unit/albedo_reference.h"

namespace cellReference {

constexpr double pi = 3.141592653589793;

// The cell below each index coordinate's value, counted from the centres: the lookup is linear
// between centres, so the integrand is smooth where these stay the same.
struct cellOf {
    int h, d, p;
    bool operator==(const cellOf& o) const { return h == o.h && d == o.d && p == o.p; }
};

inline cellOf cellAt(const pVect& in, const pVect& out) {
    double h, d, p;
    merlWriter::indexCoordinates(merlWriter::anglesOf(in, out), h, d, p);
    auto held = [](double x, int n) {
        return std::max(-1, std::min(n - 1, int(std::floor(x - 0.5))));
    };
    // phi_d is periodic: the cell below centre 0 is the one below centre 179.
    const int q = int(std::floor(p - 0.5));
    return {held(h, merlWriter::nH), held(d, merlWriter::nD),
            ((q % merlWriter::nP) + merlWriter::nP) % merlWriter::nP};
}

struct result {
    double value, error;  // error: |fine - coarse| / fine
};

struct ringRule {
    const pVect& L;
    brdf& model;
    reference::rule g;
    int samples;

    // -V, the outgoing direction as fr takes it.
    pVect out(double t, double phi) const {
        return pVect(static_cast<float>(-std::sin(t) * std::cos(phi)),
                     static_cast<float>(-std::sin(t) * std::sin(phi)),
                     static_cast<float>(-std::cos(t)));
    }
    cellOf cell(double t, double phi) const { return cellAt(L, out(t, phi)); }

    // The crossings in (a, b), whose cells are ca and cb: bisection down to 1e-10 rad, each
    // half searched again while its ends differ, so that several crossings are all found.
    void crossings(double t, double a, cellOf ca, double b, cellOf cb,
                   std::vector<double>& out) const {
        if (ca == cb) return;
        if (b - a < 1e-10) {
            out.push_back(0.5 * (a + b));
            return;
        }
        const double m = 0.5 * (a + b);
        const cellOf cm = cell(t, m);
        crossings(t, a, ca, m, cm, out);
        crossings(t, m, cm, b, cb, out);
    }

    // The integral over phi in [-pi, pi] of fr cos(theta_o) at theta_o = t.
    double operator()(double t) const {
        std::vector<double> br = {-pi, pi};
        double prev = -pi;
        cellOf cprev = cell(t, prev);
        for (int k = 1; k <= samples; ++k) {
            const double x = -pi + 2 * pi * k / samples;
            const cellOf cx = cell(t, x);
            crossings(t, prev, cprev, x, cx, br);
            prev = x;
            cprev = cx;
        }
        std::sort(br.begin(), br.end());
        static const pVect n(0, 0, 1);
        const double c = std::cos(t);
        return reference::composite(br, g, [&](double phi) {
            pVect Lf = L;
            return double(model.fr(Lf, out(t, phi), n)) * c;
        });
    }
};

// rho at the light L with `panels` equal panels in theta_o (split at theta_i too), `order`
// points on every piece of both axes, rings evaluated on `threads` threads.
inline double albedoAt(brdf& model, const pVect& L, int panels, int order, int threads) {
    const ringRule ring{L, model, reference::gaussLegendre(order), 4096};
    const double thetaI = std::atan2(std::hypot(double(L.x), double(L.y)), double(L.z));
    std::vector<double> br;
    for (int k = 0; k <= panels; ++k) br.push_back(pi / 2 * k / panels);
    if (thetaI > 0 && thetaI < pi / 2) br.push_back(thetaI);
    std::sort(br.begin(), br.end());
    // Every node of the outer rule, its weight times sin(theta_o), then its ring.
    std::vector<double> node, weight;
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        const double c = 0.5 * (br[k] + br[k + 1]), h = 0.5 * (br[k + 1] - br[k]);
        for (std::size_t i = 0; i < ring.g.x.size(); ++i) {
            node.push_back(c + h * ring.g.x[i]);
            weight.push_back(ring.g.w[i] * h * std::sin(node.back()));
        }
    }
    std::vector<double> value(node.size());
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::size_t k = t; k < node.size(); k += threads) value[k] = ring(node[k]);
        });
    }
    for (std::thread& th : pool) th.join();
    double sum = 0;
    for (std::size_t k = 0; k < node.size(); ++k) sum += weight[k] * value[k];
    return sum;
}

// The fine rule and its Richardson check against half the panels.
inline result albedo(brdf& model, const pVect& L, int panels = 360, int order = 4,
                     int threads = 8) {
    const double fine = albedoAt(model, L, panels, order, threads);
    const double coarse = albedoAt(model, L, panels / 2, order, threads);
    return {fine, std::fabs(fine - coarse) / std::fabs(fine)};
}

}  // namespace cellReference

#endif
