// The analytic samplers of the built-in models, each state checked four ways against the sampler's
// own claims: the density a draw carries is pdf() at its direction; pdf() integrates to 1 over
// the sphere; a million draws fall into cells as often as pdf()'s integral over each cell says
// (Pearson's chi-square); and their mean weight is the model's albedo from the quadrature of
// analysis/albedo.h. The same histogram must reject a density 5 % off over the lobe's core,
// which shows it can see an error of that size.
//
// Every integral here is the test's own: an adaptive Gauss-Kronrod rule nested over the angle
// psi from -wi and the azimuth about it. A half-vector lobe's density grows as 1 / |wo + wi|
// toward wo = -wi, which a pole of these coordinates carries as a finite integrand (the sine of
// psi cancels it); the cells are rings at quantiles of psi of a pilot sample, each cut at the
// quantiles of its azimuths, so that a sharp lobe gets as many cells as a wide one.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/albedo.h"
#include "analysis/sampler_check.h"
#include "analysis/sampling.h"
#include "brdf/microfacet_sampling.h"
#include "brdf/models/ggx.h"
#include "brdf/params.h"
#include "brdf/registry.h"

namespace {

constexpr double pi = 3.141592653589793;

struct vec {
    double x, y, z;
};
vec operator*(double s, const vec& a) {
    return {s * a.x, s * a.y, s * a.z};
}
vec operator+(const vec& a, const vec& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
double dot(const vec& a, const vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
vec cross(const vec& a, const vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
vec unit(const vec& a) {
    return (1 / std::sqrt(dot(a, a))) * a;
}

// ---- quadrature ----

// The 15-point Kronrod rule and its 7-point Gauss rule on [a, b]: the value and |K - G|.
template <class F>
void kronrod(const F& f, double a, double b, double& value, double& error) {
    static const double x[8] = {
        0.991455371120812639, 0.949107912342758525, 0.864864423359769073, 0.741531185599394440,
        0.586087235467691130, 0.405845151377397167, 0.207784955007898468, 0};
    static const double wk[8] = {0.022935322010529225, 0.063092092629978553, 0.104790010322250184,
                                 0.140653259715525919, 0.169004726639267903, 0.190350578064785410,
                                 0.204432940075298892, 0.209482141084727828};
    static const double wg[4] = {0.129484966168869693, 0.279705391489276668, 0.381830050505118945,
                                 0.417959183673469388};
    const double c = 0.5 * (a + b), h = 0.5 * (b - a);
    const double fc = f(c);
    double k = wk[7] * fc, g = wg[3] * fc;
    for (int i = 0; i < 7; ++i) {
        const double s = f(c - h * x[i]) + f(c + h * x[i]);
        k += wk[i] * s;
        if (i % 2 == 1) g += wg[i / 2] * s;
    }
    value = k * h;
    error = std::fabs((k - g) * h);
}

// The integral of f over [splits.front(), splits.back()], the panel of the largest error halved
// first until the errors add up to absTol + relTol |integral|.
template <class F>
double integrate(const F& f, std::vector<double> splits, double absTol, double relTol) {
    struct panel {
        double a, b, value, error;
        bool operator<(const panel& o) const { return error < o.error; }
    };
    std::sort(splits.begin(), splits.end());
    std::vector<panel> heap;
    double total = 0, error = 0;
    for (std::size_t i = 0; i + 1 < splits.size(); ++i) {
        if (!(splits[i + 1] > splits[i])) continue;
        panel p{splits[i], splits[i + 1], 0, 0};
        kronrod(f, p.a, p.b, p.value, p.error);
        total += p.value;
        error += p.error;
        heap.push_back(p);
    }
    std::make_heap(heap.begin(), heap.end());
    for (int n = 0; n < 20000 && error > absTol + relTol * std::fabs(total); ++n) {
        std::pop_heap(heap.begin(), heap.end());
        const panel p = heap.back();
        heap.pop_back();
        const double m = 0.5 * (p.a + p.b);
        if (!(m > p.a && m < p.b)) break;
        panel l{p.a, m, 0, 0}, r{m, p.b, 0, 0};
        kronrod(f, l.a, l.b, l.value, l.error);
        kronrod(f, r.a, r.b, r.value, r.error);
        total += l.value + r.value - p.value;
        error += l.error + r.error - p.error;
        for (const panel& q : {l, r}) {
            heap.push_back(q);
            std::push_heap(heap.begin(), heap.end());
        }
    }
    return total;
}

// ---- the coordinates about the mirror direction ----

struct polarFrame {
    vec axis, e1, e2;

    explicit polarFrame(const vec& p) : axis(p) {
        const vec other = std::fabs(p.z) < 0.9 ? vec{0, 0, 1} : vec{1, 0, 0};
        e1 = unit(cross(other, p));
        e2 = cross(p, e1);
    }
    vec at(double psi, double phi) const {
        return std::cos(psi) * axis + (std::sin(psi) * std::cos(phi)) * e1 +
               (std::sin(psi) * std::sin(phi)) * e2;
    }
    double psiOf(const vec& w) const {
        return std::atan2(std::sqrt(dot(cross(axis, w), cross(axis, w))), dot(axis, w));
    }
    double phiOf(const vec& w) const {
        const double phi = std::atan2(dot(w, e2), dot(w, e1));
        return phi < 0 ? phi + 2 * pi : phi;
    }
};

// ---- the cases ----

struct modelCase {
    std::string label;
    const char* model;
    std::vector<std::pair<const char*, float>> params;
    float thetaDeg, azimuthDeg;
};

// gtest names a failing case by this.
void PrintTo(const modelCase& c, std::ostream* os) {
    *os << c.label;
}

std::unique_ptr<brdf> make(const modelCase& c) {
    const offeredModel* offered = findLibraryModel(c.model);
    if (!offered) return nullptr;
    std::unique_ptr<brdf> m = offered->make();
    const modelParams& decl = *m->params();
    for (const auto& p : c.params) {
        const int i = decl.indexOf(p.first);
        if (i < 0) return nullptr;
        decl.params[static_cast<std::size_t>(i)].set(*m, p.second);
    }
    return m;
}

using paramList = std::vector<std::pair<const char*, float>>;

// Each model at its start at normal, oblique and grazing light; sharp at oblique and grazing
// light, where the lobe straddles the horizon; rough; and, for the anisotropic ones, stretched
// lobes at azimuths off the axes.
std::vector<modelCase> cases() {
    struct state {
        const char* model;
        const char* name;
        paramList params;
        std::vector<std::pair<float, float>> angles;  // theta, azimuth
    };
    const std::vector<std::pair<float, float>> start = {{0, 180}, {60, 180}, {85, 180}};
    const std::vector<std::pair<float, float>> sharp = {{60, 180}, {85, 180}};
    const std::vector<std::pair<float, float>> rough = {{60, 180}};
    const std::vector<std::pair<float, float>> stretched = {{60, 30}, {85, 120}};
    const std::vector<state> states = {
        {"oren-nayar", "start", {}, start},
        {"oren-nayar", "rough", {{"sigma", 1.5f}}, rough},
        {"phong", "start", {}, start},
        {"phong", "sharp", {{"Kd", 0.2f}, {"Ks", 0.8f}, {"n", 1000}}, sharp},
        {"phong", "rough", {{"Kd", 0.3f}, {"Ks", 0.7f}, {"n", 1}}, rough},
        {"phong", "flat", {{"Kd", 0.3f}, {"Ks", 0.7f}, {"n", 0}}, rough},
        {"blinn-phong", "start", {}, start},
        {"blinn-phong", "sharp", {{"Kd", 0.2f}, {"Ks", 0.8f}, {"n", 1000}}, sharp},
        {"blinn-phong", "rough", {{"Kd", 0.3f}, {"Ks", 0.7f}, {"n", 2}}, rough},
        {"blinn-phong", "flat", {{"Kd", 0.5f}, {"Ks", 0.5f}, {"n", 0}}, rough},
        {"ward", "start", {}, start},
        {"ward",
         "sharp",
         {{"Kd", 0.3f}, {"Ks", 0.5f}, {"alpha_x", 0.05f}, {"alpha_y", 0.05f}},
         sharp},
        {"ward", "rough", {{"alpha_x", 1}, {"alpha_y", 1}}, rough},
        {"ward", "anisotropic", {{"Ks", 0.4f}, {"alpha_x", 0.05f}, {"alpha_y", 0.3f}}, stretched},
        {"ashikhmin-shirley", "start", {}, start},
        {"ashikhmin-shirley",
         "sharp",
         {{"Rd", 0.3f}, {"Rs", 0.5f}, {"nu", 1000}, {"nv", 1000}},
         sharp},
        {"ashikhmin-shirley", "rough", {{"nu", 1}, {"nv", 1}}, rough},
        {"ashikhmin-shirley", "anisotropic", {{"Rs", 0.3f}, {"nu", 10}, {"nv", 1000}}, stretched},
        {"ggx", "start", {}, start},
        {"ggx",
         "sharp",
         {{"Kd", 0.2f}, {"F0", 0.5f}, {"alpha_u", 0.05f}, {"alpha_v", 0.05f}},
         sharp},
        {"ggx", "rough", {{"alpha_u", 1}, {"alpha_v", 1}}, rough},
        {"ggx", "anisotropic", {{"Kd", 0.1f}, {"alpha_u", 0.05f}, {"alpha_v", 0.4f}}, stretched},
        {"cook-torrance", "start", {}, start},
        {"cook-torrance", "sharp", {{"Kd", 0.2f}, {"Fo", 0.5f}, {"m", 0.05f}}, sharp},
        {"cook-torrance", "rough", {{"m", 1}}, rough},
        {"principled", "start", {}, start},
        {"principled",
         "sharp",
         {{"roughness", 0.2236f}, {"metallic", 1}, {"clearcoat", 1}, {"gloss", 0.5f}},
         sharp},
        {"principled",
         "rough",
         {{"roughness", 1}, {"sheen", 1}, {"subsurface", 1}, {"clearcoat", 1}, {"gloss", 0}},
         rough},
        {"principled",
         "anisotropic",
         {{"roughness", 0.4f}, {"anisotropic", 0.9f}, {"metallic", 0.5f}, {"clearcoat", 0.3f}},
         stretched},
    };
    std::vector<modelCase> all;
    for (const state& s : states) {
        for (const auto& a : s.angles) {
            std::string label = std::string(s.model) + "_" + s.name + "_" +
                                std::to_string(int(a.first)) + "_" + std::to_string(int(a.second));
            std::replace(label.begin(), label.end(), '-', '_');
            all.push_back({label, s.model, s.params, a.first, a.second});
        }
    }
    return all;
}

// ---- draws ----

// Uniform in [0, 1) from the top 53 bits of SplitMix64.
struct uniforms {
    std::uint64_t state;
    double next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return double(z >> 11) * 0x1p-53;
    }
};

std::vector<double> uniformPairs(std::size_t n, std::uint64_t seed) {
    uniforms r{seed};
    std::vector<double> u(2 * n);
    for (double& x : u) x = r.next();
    return u;
}

// Runs job(i) for i in [0, n) on every core.
template <class Job>
void parallelFor(std::size_t n, const Job& job) {
    std::atomic<std::size_t> next{0};
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < n;) job(i);
        });
    for (std::thread& t : pool) t.join();
}

// The upper-tail point of chi-square with k degrees of freedom at probability about 1e-6
// (Wilson and Hilferty 1931): a true density fails once in a million runs.
double chiSquareCritical(double k) {
    const double z = 4.753, q = 2 / (9 * k);
    return k * std::pow(1 - q + z * std::sqrt(q), 3);
}

// What the draws of a sampler for the light at theta, azimuth (degrees) show of it.
struct samplerReport {
    double worstLength = 0;   // the largest | |wo|^2 - 1 |
    double worstDensity = 0;  // the largest |pdf() / the draw's density - 1|
    double total = 0;         // pdf()'s integral over the sphere
    double chi2 = 0, dof = 0;
    double wrongChi2 = 0, wrongDof = 0;  // for the density 5 % off over the lobe's core
    double mean = 0, standardError = 0;  // of the weights
};

samplerReport examine(const brdfSampler& sampler, brdf& model, float thetaDeg, float azimuthDeg) {
    samplerReport r;
    const pVect light = albedoIncidentDirection(thetaDeg, azimuthDeg);
    const vec wiv = unit({light.x, light.y, light.z});
    const double wi[3] = {wiv.x, wiv.y, wiv.z};
    const vec back = {-wi[0], -wi[1], -wi[2]};
    const polarFrame frame(back);

    const std::size_t n = 1000000;
    const std::vector<double> u = uniformPairs(n, 0x5eed0001);
    std::vector<double> wo(3 * n), weight(n), pdf(n);
    sampleRows(sampler, model, wi, 0, u.data(), n, wo.data(), weight.data(), pdf.data());

    // (a) How far the draws stray from unit length and pdf() from their densities; a NaN stays.
    for (std::size_t k = 0; k < n; ++k) {
        const double* w = &wo[3 * k];
        const double length = std::fabs(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - 1);
        const double ratio = pdf[k] > 0 ? std::fabs(sampler.pdf(wi, w) / pdf[k] - 1) : HUGE_VAL;
        if (!(length <= r.worstLength)) r.worstLength = length;
        if (!(ratio <= r.worstDensity)) r.worstDensity = ratio;
    }

    // The cells: rings at the pilot sample's quantiles of psi, each cut at the quantiles of the
    // azimuth of its own pilot draws, so that every cell expects about as many draws.
    const std::size_t rings = 16, sectors = 12;
    std::vector<std::pair<double, double>> pilot;
    {
        uniforms r{0x9170};
        for (int k = 0; k < 24000; ++k) {
            const double u1 = r.next(), u2 = r.next();
            const directionDraw d = sampler.sample(wi, u1, u2);
            const vec w = {d.wo[0], d.wo[1], d.wo[2]};
            pilot.push_back({frame.psiOf(w), frame.phiOf(w)});
        }
    }
    const auto quantileEdges = [](std::vector<double> x, std::size_t pieces, double lo, double hi) {
        std::sort(x.begin(), x.end());
        std::vector<double> edges = {lo};
        for (std::size_t k = 1; k < pieces && !x.empty(); ++k) {
            const double e = x[x.size() * k / pieces];
            if (e > edges.back() && e < hi) edges.push_back(e);
        }
        edges.push_back(hi);
        return edges;
    };
    std::vector<double> pilotPsi;
    for (const auto& p : pilot) pilotPsi.push_back(p.first);
    const std::vector<double> ringEdges = quantileEdges(pilotPsi, rings, 0, pi);
    struct cellBox {
        double psi0, psi1, phi0, phi1;
    };
    std::vector<cellBox> cells;
    std::vector<std::vector<double>> sectorEdges;
    for (std::size_t r = 0; r + 1 < ringEdges.size(); ++r) {
        std::vector<double> phis;
        for (const auto& p : pilot)
            if (p.first >= ringEdges[r] && p.first < ringEdges[r + 1]) phis.push_back(p.second);
        sectorEdges.push_back(quantileEdges(phis, sectors, 0, 2 * pi));
        const std::vector<double>& e = sectorEdges.back();
        for (std::size_t k = 0; k + 1 < e.size(); ++k)
            cells.push_back({ringEdges[r], ringEdges[r + 1], e[k], e[k + 1]});
    }

    // Where the density bends sharply, as places the quadrature starts from. About wo = -wi, the
    // axis, a half-vector lobe's density grows as 1 / |wo + wi| (which the sine of psi cancels)
    // along the direction toward the normal's projection and its opposite, and a visible-normal
    // lobe's ends across them; the specular lobes peak about P.
    const vec toNormal = {wi[0] * -wi[2], wi[1] * -wi[2], 1 - wi[2] * wi[2]};
    const double phiRidge = dot(toNormal, toNormal) > 0
                                ? std::atan2(dot(toNormal, frame.e2), dot(toNormal, frame.e1))
                                : 0;
    const vec mirror = {-wi[0], -wi[1], wi[2]};
    const double psiMirror = frame.psiOf(mirror), phiMirror = frame.phiOf(mirror);
    std::vector<double> phiMarks = {phiMirror};
    for (int k = 0; k < 4; ++k)
        phiMarks.push_back(std::fmod(phiRidge + k * pi / 2 + 4 * pi, 2 * pi));

    const auto density = [&](double psi, double phi) {
        const vec w = frame.at(psi, phi);
        const double d[3] = {w.x, w.y, w.z};
        return sampler.pdf(wi, d);
    };
    std::vector<double> mass(cells.size());
    parallelFor(cells.size(), [&](std::size_t i) {
        const cellBox& c = cells[i];
        std::vector<double> psiSplits = {c.psi0, c.psi1}, phiSplits = {c.phi0, c.phi1};
        if (psiMirror > c.psi0 && psiMirror < c.psi1) psiSplits.push_back(psiMirror);
        for (double m : phiMarks)
            if (m > c.phi0 && m < c.phi1) phiSplits.push_back(m);
        mass[i] = integrate(
            [&](double psi) {
                const double s = std::sin(psi);
                if (s == 0) return 0.0;
                return s * integrate([&](double phi) { return density(psi, phi); }, phiSplits,
                                     1e-11 / s, 1e-8);
            },
            psiSplits, 1e-9, 1e-8);
    });

    // (b) The density's integral over the sphere.
    for (double m : mass) r.total += m;

    // (c) The histogram of the draws against n times each cell's integral; cells expecting
    // fewer than 20 draws are pooled.
    std::vector<double> observed(cells.size(), 0);
    std::vector<std::size_t> ringStart = {0};
    for (const auto& e : sectorEdges) ringStart.push_back(ringStart.back() + e.size() - 1);
    for (std::size_t k = 0; k < n; ++k) {
        const vec w = {wo[3 * k], wo[3 * k + 1], wo[3 * k + 2]};
        const auto slot = [](const std::vector<double>& edges, double x) {
            const std::size_t i =
                std::size_t(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin());
            return std::min(std::max<std::size_t>(i, 1), edges.size() - 1) - 1;
        };
        const std::size_t ring = slot(ringEdges, frame.psiOf(w));
        observed[ringStart[ring] + slot(sectorEdges[ring], frame.phiOf(w))] += 1;
    }
    const auto chiSquare = [&](const std::vector<double>& expected, double& dof) {
        double chi2 = 0, poolObserved = 0, poolExpected = 0;
        dof = -1;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] < 20) {
                poolObserved += observed[i];
                poolExpected += expected[i];
                continue;
            }
            chi2 += (observed[i] - expected[i]) * (observed[i] - expected[i]) / expected[i];
            dof += 1;
        }
        if (poolExpected >= 20) {
            chi2 += (poolObserved - poolExpected) * (poolObserved - poolExpected) / poolExpected;
            dof += 1;
        }
        return chi2;
    };
    std::vector<double> expected(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) expected[i] = double(n) * mass[i];
    r.chi2 = chiSquare(expected, r.dof);

    // (e) The same for a density 5 % high over the lobe's core, the densest cells holding half the
    // mass, and as much too low elsewhere, so that it still integrates to 1.
    std::vector<std::size_t> byDensity(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) byDensity[i] = i;
    const auto meanDensity = [&](std::size_t i) {
        const cellBox& c = cells[i];
        return mass[i] / ((std::cos(c.psi0) - std::cos(c.psi1)) * (c.phi1 - c.phi0));
    };
    std::sort(byDensity.begin(), byDensity.end(),
              [&](std::size_t a, std::size_t b) { return meanDensity(a) > meanDensity(b); });
    std::vector<bool> inCore(cells.size(), false);
    double core = 0;
    for (std::size_t i : byDensity) {
        if (core >= 0.5) break;
        inCore[i] = true;
        core += mass[i];
    }
    const double outside = (1 - 1.05 * core) / (1 - core);
    std::vector<double> wrong(expected);
    for (std::size_t i = 0; i < wrong.size(); ++i) wrong[i] *= inCore[i] ? 1.05 : outside;
    r.wrongChi2 = chiSquare(wrong, r.wrongDof);

    // (d) The mean weight and its standard error.
    double square = 0;
    for (double w : weight) {
        r.mean += w;
        square += w * w;
    }
    r.mean /= double(n);
    r.standardError =
        std::sqrt(std::max(0.0, square / double(n) - r.mean * r.mean) / double(n - 1));
    return r;
}

class ModelSampler : public ::testing::TestWithParam<modelCase> {};

TEST_P(ModelSampler, DrawsFollowTheDensityWhichIntegratesToOneAndWeighsTheAlbedo) {
    const modelCase& c = GetParam();
    std::unique_ptr<brdf> model = make(c);
    ASSERT_TRUE(model) << c.model;
    const samplerReport r = examine(*samplerFor(*model), *model, c.thetaDeg, c.azimuthDeg);
    EXPECT_LT(r.worstLength, 1e-12);
    EXPECT_LT(r.worstDensity, 1e-6);
    EXPECT_NEAR(r.total, 1, 2e-6);
    ASSERT_GE(r.dof, 20);
    EXPECT_LT(r.chi2, chiSquareCritical(r.dof)) << "degrees of freedom " << r.dof;
    EXPECT_GT(r.wrongChi2, chiSquareCritical(r.wrongDof));
    // (d) The mean weight is the albedo within 4 standard errors (and the quadrature's error).
    const albedoEstimate rho = albedoEstimateAt(*model, c.thetaDeg, 1e-5, c.azimuthDeg);
    EXPECT_NEAR(r.mean, rho.rho, 4 * r.standardError + rho.rho * (rho.error + 1e-6))
        << "standard error " << r.standardError;
}

// The companion's own check of every case (lobescope-cli sampler): its 64 x 128 histogram over
// the sphere, a million draws, at the Sidak level of all the cases together, so that the table
// as a whole raises a false alarm once in a hundred runs at most; and its integrals of the pdf.
TEST_P(ModelSampler, PassesTheSamplerCheck) {
    const modelCase& c = GetParam();
    std::unique_ptr<brdf> model = make(c);
    ASSERT_TRUE(model) << c.model;
    double wi[3];
    samplerLight(c.thetaDeg, c.azimuthDeg, wi);
    samplerCheckOptions o;
    o.significance = sidakLevel(0.01, static_cast<int>(cases().size()));
    const samplerCheckResult r = checkSampler(*samplerFor(*model), *model, wi, o);
    EXPECT_TRUE(r.chiSquarePasses) << "p-value " << r.chiSquare.pValue;
    EXPECT_TRUE(r.integralsPass) << "over the sphere " << r.sphereIntegral << ", above "
                                 << r.upperIntegral << ", below " << r.belowIntegral;
    EXPECT_EQ(r.badDraws, 0u);
    EXPECT_LT(r.worstWeightError, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelSampler, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<modelCase>& info) {
                             return info.param.label;
                         });

// The extremes of every model's ranges, under lights down to the horizon and just below it
// (degRad(90) is 4.4e-8 past it), with u at the ends of [0, 1) as well: every draw is a unit
// direction of finite positive density that pdf() repeats, and its weight is finite. At grazing
// light a sharp half-vector lobe sends its draws toward wo = -wi.
TEST(ModelSamplers, ExtremeStatesDrawFiniteDirectionsOfTheirOwnDensity) {
    const std::vector<modelCase> states = {
        {"", "phong", {{"n", 0}}, 0, 0},
        {"", "phong", {{"n", 16777216}}, 0, 0},
        {"", "blinn-phong", {{"n", 1e6f}}, 0, 0},
        {"", "blinn-phong", {{"Kd", 0}, {"Ks", 0}}, 0, 0},
        {"", "ashikhmin-shirley", {{"nu", 0}, {"nv", 1e6f}}, 0, 0},
        {"", "ashikhmin-shirley", {{"Rd", 0}, {"Rs", 0}, {"nu", 1e6f}, {"nv", 1e6f}}, 0, 0},
        {"", "ward", {{"alpha_x", 0.001f}, {"alpha_y", 0.001f}}, 0, 0},
        {"", "ward", {{"Kd", 0}, {"alpha_x", 0.001f}, {"alpha_y", 1}}, 0, 0},
        {"", "ggx", {{"alpha_u", 0.001f}, {"alpha_v", 0.001f}}, 0, 0},
        {"", "ggx", {{"Kd", 0}, {"F0", 0}, {"alpha_u", 0.001f}, {"alpha_v", 1}}, 0, 0},
        {"", "cook-torrance", {{"Fo", 0}, {"m", 0.01f}}, 0, 0},
        {"", "cook-torrance", {{"m", 100}}, 0, 0},
        {"", "principled", {{"roughness", 0}, {"clearcoat", 1}, {"gloss", 1}}, 0, 0},
        {"", "principled", {{"roughness", 1}, {"anisotropic", 1}, {"metallic", 1}}, 0, 0},
        {"", "oren-nayar", {{"sigma", 0}}, 0, 0},
    };
    const double ends[] = {0, 1e-300, 0.5, 0.99999999999999989};
    for (const modelCase& c : states) {
        std::unique_ptr<brdf> model = make(c);
        ASSERT_TRUE(model) << c.model;
        const auto sampler = samplerFor(*model);
        for (float theta : {0.0f, 60.0f, 89.9f, 90.0f}) {
            const pVect light = albedoIncidentDirection(theta, 33);
            const vec l = unit({light.x, light.y, light.z});
            const double wi[3] = {l.x, l.y, l.z};
            uniforms r{1};
            int failures = 0;
            for (int k = 0; k < 20000 && failures < 3; ++k) {
                const double u1 = k < 16 ? ends[k / 4] : r.next();
                const double u2 = k < 16 ? ends[k % 4] : r.next();
                const directionDraw d = sampler->sample(wi, u1, u2);
                const brdfSample s = weighDraw(*model, wi, d);
                const double again = sampler->pdf(wi, d.wo);
                const double length2 = d.wo[0] * d.wo[0] + d.wo[1] * d.wo[1] + d.wo[2] * d.wo[2];
                // Within a rounding of wo = -wi the half vector of the rounded wo is lost, and
                // the density, which grows as 1 / |wo + wi|, is the drawn h's alone.
                const double gap = std::hypot(wi[0] + d.wo[0], wi[1] + d.wo[1], wi[2] + d.wo[2]);
                const bool fine = std::fabs(length2 - 1) < 1e-12 && d.pdf > 0 &&
                                  std::isfinite(d.pdf) && std::isfinite(s.weight) &&
                                  (gap < 1e-6 || std::fabs(again / d.pdf - 1) < 1e-6);
                if (!fine) ++failures;
                EXPECT_TRUE(fine) << c.model << " " << c.params.size() << " parameters set, theta "
                                  << theta << ", u " << u1 << " " << u2 << ": |wo|^2 " << length2
                                  << ", pdf " << d.pdf << " again " << again << ", weight "
                                  << s.weight;
            }
        }
    }
}

// A sampler is a value: changing the model afterwards leaves its densities as they were, and a
// sampler made after the change follows it (but for the cosine-weighted ones, which have no
// parameters).
TEST(ModelSamplers, KeepTheParametersTheyWereMadeWith) {
    const double wi[3] = {0.5, 0.1, std::sqrt(1 - 0.26)};
    std::vector<std::array<double, 3>> wos;
    uniforms r{3};
    for (int k = 0; k < 64; ++k) {
        const double z = 2 * r.next() - 1, phi = 2 * pi * r.next(), s = std::sqrt(1 - z * z);
        wos.push_back({s * std::cos(phi), s * std::sin(phi), z});
    }
    wos.push_back({-wi[0], -wi[1], wi[2]});
    for (const offeredModel& offered : libraryModels().models()) {
        std::unique_ptr<brdf> model = offered.make();
        const modelParams& decl = *offered.params;
        const auto before = samplerFor(*model);
        std::vector<double> first;
        for (const auto& wo : wos) first.push_back(before->pdf(wi, wo.data()));
        for (std::size_t i = 0; i < decl.params.size(); ++i) {
            const paramInterval box = paramBox(decl, i);
            decl.params[i].set(*model,
                               box.lowest + 0.37f * (std::min(box.highest, 4.0f) - box.lowest));
        }
        const auto after = samplerFor(*model);
        bool differs = false;
        for (std::size_t k = 0; k < wos.size(); ++k) {
            EXPECT_EQ(before->pdf(wi, wos[k].data()), first[k]) << decl.name;
            differs = differs || after->pdf(wi, wos[k].data()) != first[k];
        }
        if (decl.name != "lambert" && decl.name != "oren-nayar") {
            EXPECT_TRUE(differs) << decl.name;
        }
    }
}

// A mixture whose one lobe states its density 5 % high (the visible normals of GGX, beside the
// cosine lobe) fails the histogram that the same mixture stating it truly passes.
TEST(ModelSamplers, AHistogramRejectsALobeWhoseDensityIsFivePercentHigh) {
    struct overstated {
        sampling::ggxVisibleLobe lobe;
        sampling::dir draw(const sampling::dir& wi, double u1, double u2,
                           sampling::halfVector& hv) const {
            return lobe.draw(wi, u1, u2, hv);
        }
        double density(const sampling::dir& wi, const sampling::dir& wo,
                       const sampling::halfVector& hv) const {
            return 1.05 * lobe.density(wi, wo, hv);
        }
    };
    const auto shares = [](const sampling::dir&, double* w) {
        w[0] = 0.5;
        w[1] = 0.5;
    };
    const sampling::ggxVisibleLobe ggx{0.2, 0.2};
    rGGX model;
    model.alpha_u = model.alpha_v = 0.2f;
    const auto truthful = sampling::mixtureSampler(shares, sampling::cosineLobe{}, ggx);
    const samplerReport right = examine(*truthful, model, 60, 180);
    EXPECT_LT(right.chi2, chiSquareCritical(right.dof));
    const auto wrong = sampling::mixtureSampler(shares, sampling::cosineLobe{}, overstated{ggx});
    const samplerReport r = examine(*wrong, model, 60, 180);
    EXPECT_GT(r.chi2, chiSquareCritical(r.dof));
    EXPECT_NEAR(r.total, 1.025, 1e-5);
}

}  // namespace
