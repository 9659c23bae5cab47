// Fitting: the cell measure by its integrals, round trips through synthesized measured files,
// noise, unmeasured regions, one model against another on any number of threads, the
// derivatives the solver is given, and the requests refused.

#include "analysis/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/fit_formula.h"
#include "analysis/fit_problem.h"
#include "brdf/merl_tabulate.h"
#include "brdf/model_file.h"
#include "brdf/registry.h"
#include "support/merl_writer.h"

namespace {

constexpr double pi = 3.141592653589793;
const pVect normal(0, 0, 1);

std::unique_ptr<brdf> modelAt(const std::string& name, const std::vector<fitParamValue>& params) {
    const offeredModel* m = findLibraryModel(name);
    EXPECT_NE(m, nullptr) << name;
    std::unique_ptr<brdf> model = m->make();
    for (const fitParamValue& p : params) {
        const std::vector<std::size_t> named = m->params->indicesOf(p.first);
        EXPECT_FALSE(named.empty()) << name << " " << p.first;
        for (const std::size_t i : named) m->params->params[i].set(*model, p.second);
    }
    return model;
}

// Why a fit failed, for a test's message.
std::string why(const fitResult& r) {
    if (r.requestError) return "the request, at " + r.requestError->error.field;
    return r.failure == fitFailure::target ? "the target" : "the solver: " + r.termination;
}

fitSpec specOf(const std::string& name) {
    const offeredModel* m = findLibraryModel(name);
    fitSpec s;
    s.decl = m->params;
    s.make = m->make;
    return s;
}

// A table made from f(ih, id, ip) in 1/sr at the bin centres, the same in every channel;
// negative: not measured.
template <class F>
std::shared_ptr<const merlTable> tableOf(F f) {
    const merlWriter::stored s =
        merlWriter::storedFromBrdf([&](int ih, int id, int ip, int) { return f(ih, id, ip); });
    const std::vector<unsigned char> bytes = merlWriter::fileBytes(s);
    const merlLoad load = parseMerlBytes(bytes.data(), bytes.size(), "synthesized.binary");
    EXPECT_TRUE(load) << load.error;
    return load.table;
}

float frAtCentre(brdf& model, int ih, int id, int ip) {
    const merlWriter::dirPair p = merlWriter::pairAt(
        merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id), merlWriter::phiDCentre(ip));
    return model.fr(p.in, p.out, normal);
}

bool aboveSurface(int ih, int id, int ip) {
    const merlWriter::dirPair p = merlWriter::pairAt(
        merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id), merlWriter::phiDCentre(ip));
    return p.in.z > 0 && p.out.z < 0;
}

}  // namespace

// The measure of a cell by its integral, against the whole space: over theta_h and theta_d in
// [0, pi/2] the pairs measure 4 * 1 * 1/2 * pi * 2 pi * 2 = 8 pi^2, twice the (2 pi)^2 of the
// pairs above the surface, which the bins above it approach up to the cells the horizon cuts.
TEST(FitCellMeasure, AddsUpToTheMeasureOfDirectionPairs) {
    double all = 0;
    for (int ih = 0; ih < 90; ++ih)
        for (int id = 0; id < 90; ++id) all += 180 * fitCellMeasure(ih, id);
    EXPECT_NEAR(all, 8 * pi * pi, 1e-11 * all);

    const std::unique_ptr<brdf> lambert = modelAt("lambert", {});
    const fitTarget target = fitTarget::fromModel(*lambert);
    double above = 0, cosines = 0;
    for (const fitBin& b : target.bins()) {
        above += b.weight;
        cosines += double(b.weight) * b.in.z * -b.out.z;
    }
    // The horizon cuts cells of 1/90 of theta_d's range: the measure is off by about that
    // share of a band, the cosines (which vanish there) far less.
    // The horizon cuts cells of 1/90 of theta_d's range, so the measure is off by a share of
    // that band; the cosines vanish there, leaving the centre rule's error of order 1/90^2.
    EXPECT_NEAR(above, 4 * pi * pi, 4 * pi * pi * 1e-3);
    EXPECT_NEAR(cosines, pi * pi, pi * pi * 3e-4);
}

// The target's bins are the table's centre pairs (merlBinCentre) to the bit, in bin order, those
// below the surface left out, although the target works out the angles' sines and cosines once
// a row.
TEST(FitTarget, BinsAreTheCentrePairsToTheBit) {
    const std::unique_ptr<brdf> lambert = modelAt("lambert", {});
    const fitTarget target = fitTarget::fromModel(*lambert);
    std::size_t k = 0, mismatched = 0;
    for (int ih = 0; ih < 90; ++ih)
        for (int id = 0; id < 90; ++id)
            for (int ip = 0; ip < 180; ++ip) {
                const merlCentrePair p = merlBinCentre(ih, id, ip);
                if (p.belowSurface()) continue;
                ASSERT_LT(k, target.size());
                const fitBin& b = target.bins()[k++];
                const float want[6] = {float(p.L[0]),  float(p.L[1]),  float(p.L[2]),
                                       float(-p.V[0]), float(-p.V[1]), float(-p.V[2])};
                const float got[6] = {b.in.x, b.in.y, b.in.z, b.out.x, b.out.y, b.out.z};
                mismatched += !std::equal(want, want + 6, got);
                mismatched += b.weight != float(fitCellMeasure(ih, id));
            }
    EXPECT_EQ(k, target.size());
    EXPECT_EQ(mismatched, 0u);
}

namespace {

struct roundTrip {
    const char* model;
    std::vector<fitParamValue> truth;
    // Parameters held at the truth: where the data determine only combinations of some (the
    // principled material's base, metallic, specular and sheen make three), one is held.
    std::vector<std::string> held;
};

// Fits the model back to a file made from it at the truth; returns the result.
fitResult fitBack(const roundTrip& c, fitMetric metric = fitMetric::cos) {
    const std::unique_ptr<brdf> truth = modelAt(c.model, c.truth);
    const std::shared_ptr<const merlTable> table =
        tableOf([&](int ih, int id, int ip) { return double(frAtCentre(*truth, ih, id, ip)); });
    fitSpec job = specOf(c.model);
    job.metric = metric;
    // One roughness, as a fit is asked for by default (core/fit_request.h).
    for (const modelParams::group& g : job.decl->groups)
        for (std::size_t k = 1; k < g.params.size(); ++k)
            job.tied.emplace_back(g.params[k], g.params[0]);
    for (const fitParamValue& t : c.truth)
        if (std::find(c.held.begin(), c.held.end(), t.first) != c.held.end()) job.fix.push_back(t);
    return fitModel(fitTarget::fromTable(*table, merlChannel::green), job);
}

void expectTruth(const roundTrip& c, const fitResult& r) {
    for (const fitParamValue& t : c.truth) {
        const offeredModel* m = findLibraryModel(c.model);
        for (const std::size_t i : m->params->indicesOf(t.first)) {
            if (m->params->params[i].kind == paramKind::integer)
                EXPECT_NEAR(r.values[i], t.second, 1) << c.model << " " << t.first;
            else
                EXPECT_NEAR(r.values[i], t.second, 1e-3 * t.second) << c.model << " " << t.first;
        }
    }
}

}  // namespace

// Each model of the library, fitted to a file made from it, comes back to its parameters with
// an error at the level of the float values the file holds.
TEST(FitRoundTrip, EveryLibraryModelComesBackFromItsOwnFile) {
    const std::vector<roundTrip> cases = {
        {"lambert", {{"Kd", 0.42f}}, {}},
        {"phong", {{"Kd", 0.3f}, {"Ks", 0.2f}, {"n", 37}}, {}},
        {"cook-torrance", {{"Kd", 0.25f}, {"Fo", 0.08f}, {"m", 0.2f}}, {}},
        {"oren-nayar", {{"Kd", 0.55f}, {"sigma", 0.4f}}, {}},
        {"ggx", {{"Kd", 0.3f}, {"F0", 0.05f}, {"alpha", 0.2f}}, {}},
        {"blinn-phong", {{"Kd", 0.3f}, {"Ks", 0.2f}, {"n", 60}}, {}},
        {"ward", {{"Kd", 0.3f}, {"Ks", 0.2f}, {"alpha", 0.15f}}, {}},
        {"ashikhmin-shirley", {{"Rd", 0.4f}, {"Rs", 0.06f}, {"n", 150}}, {}},
        {"principled",
         {{"base", 0.5f},
          {"metallic", 0.3f},
          {"roughness", 0.4f},
          {"specular", 0.6f},
          {"sheen", 0.2f},
          {"clearcoat", 0.3f},
          {"gloss", 0.6f},
          {"subsurface", 0.3f}},
         {"metallic"}},
    };
    // Every model of the library has its row; a row of a model this library does not offer
    // (yet) waits for it.
    for (const offeredModel& m : libraryModels()) {
        bool has = false;
        for (const roundTrip& c : cases) has = has || m.params->name == c.model;
        EXPECT_TRUE(has) << m.params->name << " has no round trip";
    }
    for (const roundTrip& c : cases) {
        if (!findLibraryModel(c.model)) continue;
        const fitResult r = fitBack(c);
        ASSERT_TRUE(r.ok()) << c.model << ": " << why(r);
        expectTruth(c, r);
        EXPECT_LT(r.cos.relative, 1e-5) << c.model;
        EXPECT_LT(r.log.relative, 1e-5) << c.model;
    }
}

// Under the log metric too, with the Ks bound that depends on Kd at its top (Ks = 1 - Kd).
TEST(FitRoundTrip, LogMetricAndADependentBoundAtItsTop) {
    const roundTrip c{"phong", {{"Kd", 0.25f}, {"Ks", 0.75f}, {"n", 120}}, {}};
    const fitResult r = fitBack(c, fitMetric::log);
    ASSERT_TRUE(r.ok()) << why(r);
    expectTruth(c, r);
    EXPECT_LE(r.values[1], 1 - r.values[0]);  // the option line passes --param's check
    EXPECT_LT(r.log.relative, 1e-5);
}

// Relative Gaussian noise of 2 % on every bin: the fit can do no worse than the truth, whose
// error is the noise itself, and the parameters stay within what 10^6 bins of such noise leave
// undetermined (far below 1 %).
TEST(FitRoundTrip, SeededNoiseBoundsTheErrorAndTheParameters) {
    const roundTrip c{"cook-torrance", {{"Kd", 0.3f}, {"Fo", 0.05f}, {"m", 0.15f}}, {}};
    const std::unique_ptr<brdf> truth = modelAt(c.model, c.truth);
    std::mt19937 random(20);
    std::normal_distribution<double> noise(0, 0.02);
    const std::shared_ptr<const merlTable> table = tableOf([&](int ih, int id, int ip) {
        return double(frAtCentre(*truth, ih, id, ip)) * std::max(0.0, 1 + noise(random));
    });
    const fitTarget target = fitTarget::fromTable(*table, merlChannel::red);
    fitError atTruthCos, atTruthLog;
    fitErrors(target, *truth, atTruthCos, atTruthLog);
    EXPECT_NEAR(atTruthCos.relative, 0.02, 0.002);  // the noise, seen through the metric

    const fitResult r = fitModel(target, specOf(c.model));
    ASSERT_TRUE(r.ok()) << why(r);
    EXPECT_LE(r.cos.rms, atTruthCos.rms * (1 + 1e-6));
    EXPECT_GT(r.cos.rms, atTruthCos.rms * 0.99);  // three parameters absorb almost none of it
    for (std::size_t i = 0; i < c.truth.size(); ++i)
        EXPECT_NEAR(r.values[i], c.truth[i].second, 5e-3 * c.truth[i].second) << c.truth[i].first;
}

// A file measured only in part: the bins not measured are left out (and counted out), and the
// rest still determines the model.
TEST(FitRoundTrip, UnmeasuredRegionsAreLeftOut) {
    const roundTrip c{"cook-torrance", {{"Kd", 0.2f}, {"Fo", 0.1f}, {"m", 0.3f}}, {}};
    const std::unique_ptr<brdf> truth = modelAt(c.model, c.truth);
    auto measured = [](int ih, int id, int ip) {
        return id < 80 && !(ih >= 30 && ih < 50 && ip < 60);  // grazing and a block missing
    };
    const std::shared_ptr<const merlTable> table = tableOf([&](int ih, int id, int ip) {
        return measured(ih, id, ip) ? double(frAtCentre(*truth, ih, id, ip)) : -1.0;
    });
    std::size_t expected = 0;
    for (int ih = 0; ih < 90; ++ih)
        for (int id = 0; id < 90; ++id)
            for (int ip = 0; ip < 180; ++ip)
                expected += measured(ih, id, ip) && aboveSurface(ih, id, ip);
    const fitTarget target = fitTarget::fromTable(*table, merlChannel::blue);
    EXPECT_EQ(target.size(), expected);
    const fitResult r = fitModel(target, specOf(c.model));
    ASSERT_TRUE(r.ok()) << why(r);
    EXPECT_EQ(r.bins, expected);
    expectTruth(c, r);
}

// One model fitted to another: an error that no parameters remove, the same to the last bit
// on one thread or many, run after run.
TEST(FitModelToModel, ErrorIsNonZeroAndTheSameOnAnyNumberOfThreads) {
    const std::unique_ptr<brdf> cook =
        modelAt("cook-torrance", {{"Kd", 0.3f}, {"Fo", 0.05f}, {"m", 0.25f}});
    const fitTarget target = fitTarget::fromModel(*cook);
    std::vector<fitResult> runs;
    for (unsigned threads : {1u, 7u, 0u}) {
        fitSpec job = specOf("phong");
        job.threads = threads;
        runs.push_back(fitModel(target, job));
        ASSERT_TRUE(runs.back().ok()) << why(runs.back());
    }
    EXPECT_GT(runs[0].cos.relative, 1e-3);
    for (const fitResult& r : runs) {
        EXPECT_EQ(r.values, runs[0].values);
        EXPECT_EQ(r.cos.rms, runs[0].cos.rms);
        EXPECT_EQ(r.log.rms, runs[0].log.rms);
        EXPECT_EQ(r.iterations, runs[0].iterations);
    }
}

namespace {

// The derivatives the solver gets against central differences taken here with a tenth of its
// step, column by column, relative to the column's size.
void expectJacobianMatches(const std::string& model, const std::vector<bool>& held,
                           const std::vector<float>& values, const std::vector<double>& x,
                           double tolerance) {
    const std::unique_ptr<brdf> cook =
        modelAt("cook-torrance", {{"Kd", 0.3f}, {"Fo", 0.05f}, {"m", 0.25f}});
    const fitTarget target = fitTarget::fromModel(*cook);
    const fitSpec job = specOf(model);
    fitVariables vars;
    ASSERT_FALSE(
        vars.build(*job.decl, held, values, std::vector<fitVariables::origin>(held.size())))
        << "the variables of " << model;
    ASSERT_EQ(vars.count(), x.size());
    const fitResiduals residuals(target, job, vars, fitMetric::cos);
    const std::size_t m = residuals.count(), n = x.size();
    std::vector<double> r(m), jacobian(m * n), plus(m), minus(m);
    ASSERT_TRUE(residuals.evaluate(x.data(), r.data(), jacobian.data()));
    for (std::size_t j = 0; j < n; ++j) {
        // At the top of a box the solver's step goes down, and so does this one's centre.
        const double d = fitResiduals::step(vars.list()[j], x[j]) / 10;
        const double centre = x[j] + d > vars.list()[j].highest ? x[j] - d : x[j];
        std::vector<double> xp = x, xm = x;
        xp[j] = centre + d;
        xm[j] = centre - d;
        ASSERT_TRUE(residuals.evaluate(xp.data(), plus.data(), nullptr));
        ASSERT_TRUE(residuals.evaluate(xm.data(), minus.data(), nullptr));
        double difference = 0, size = 0;
        for (std::size_t b = 0; b < m; ++b) {
            const double central = (plus[b] - minus[b]) / (2 * d);
            difference += std::pow(jacobian[b * n + j] - central, 2);
            size += central * central;
        }
        EXPECT_GT(size, 0) << model << " variable " << j;
        EXPECT_LT(std::sqrt(difference / size), tolerance) << model << " variable " << j;
    }
}

// A formula's residuals and derivatives against the forward differences of the model's own fr,
// the path a model without a formula takes: the same residuals to a float's rounding and the
// same derivatives to the differences' own error.
void expectFormulaMatchesDifferences(const std::string& model, const std::vector<bool>& held,
                                     const std::vector<float>& values,
                                     const std::vector<double>& x) {
    const std::unique_ptr<brdf> cook =
        modelAt("cook-torrance", {{"Kd", 0.3f}, {"Fo", 0.05f}, {"m", 0.25f}});
    const fitTarget target = fitTarget::fromModel(*cook);
    const fitSpec job = specOf(model);
    fitVariables vars;
    ASSERT_FALSE(
        vars.build(*job.decl, held, values, std::vector<fitVariables::origin>(held.size())));
    const fitResiduals residuals(target, job, vars, fitMetric::cos);
    ASSERT_TRUE(residuals.byFormula());
    const std::size_t m = residuals.count(), n = x.size();
    std::vector<double> r(m), jacobian(m * n), rd(m), jd(m * n);
    ASSERT_TRUE(residuals.evaluate(x.data(), r.data(), jacobian.data()));
    ASSERT_TRUE(residuals.evaluateByDifferences(x.data(), rd.data(), jd.data()));
    double dr = 0, sr = 0;
    for (std::size_t b = 0; b < m; ++b) {
        dr += (r[b] - rd[b]) * (r[b] - rd[b]);
        sr += rd[b] * rd[b];
    }
    EXPECT_LT(std::sqrt(dr / sr), 1e-5);
    for (std::size_t j = 0; j < n; ++j) {
        double d = 0, size = 0;
        for (std::size_t b = 0; b < m; ++b) {
            d += std::pow(jacobian[b * n + j] - jd[b * n + j], 2);
            size += jd[b * n + j] * jd[b * n + j];
        }
        EXPECT_LT(std::sqrt(d / size), 1e-2) << "variable " << j;
    }
}

}  // namespace

// Each built-in model's formula, as the fit evaluates it from each bin's geometry, against the
// model's own fr at the bin centres, at its start values and at a sharper or rougher setting.
TEST(FitFormula, EachIsItsModelsFr) {
    // Relative to |fr| + 1e-3, at one bin in 101. The geometry is held in float, as the
    // directions are; the float models differ by their own rounding besides: Phong's float
    // cos_r to the power n, and near the horizon Cook-Torrance's float V.H and eta^2 + k^2 - 1,
    // which cancel there (its Fresnel term is not 0 at Fo = 0).
    struct row {
        const char* model;
        std::vector<fitParamValue> at;
        double tolerance;
    };
    const row table[] = {
        {"lambert", {{"Kd", 0.4f}}, 1e-6},
        {"phong", {}, 1e-5},
        {"phong", {{"Kd", 0.2f}, {"Ks", 0.5f}, {"n", 400}}, 1e-4},
        {"phong", {{"n", 0}}, 1e-6},
        {"blinn-phong", {}, 1e-6},
        {"blinn-phong", {{"n", 2000}}, 1e-6},
        {"cook-torrance", {}, 1e-3},
        {"cook-torrance", {{"Fo", 0}, {"m", 0.6f}}, 1e-3},
        {"ggx", {}, 1e-6},
        {"ggx", {{"alpha_u", 0.02f}, {"alpha_v", 0.3f}, {"F0", 0.9f}}, 1e-6},
        {"ward", {}, 1e-6},
        {"ward", {{"alpha_x", 0.05f}, {"alpha_y", 0.4f}}, 1e-6},
        {"ashikhmin-shirley", {}, 1e-6},
        {"ashikhmin-shirley", {{"nu", 10}, {"nv", 3000}, {"Rs", 0.5f}}, 1e-6},
        {"oren-nayar", {}, 1e-5},
        {"oren-nayar", {{"Kd", 0.2f}, {"sigma", 0.1f}}, 1e-5},
        {"principled", {}, 1e-6},
        {"principled",
         {{"roughness", 0},
          {"metallic", 0.7f},
          {"clearcoat", 1},
          {"sheen", 0.5f},
          {"subsurface", 0.5f}},
         1e-6},
        {"principled", {{"anisotropic", 0.8f}, {"roughness", 0.3f}, {"gloss", 0.2f}}, 1e-6},
    };
    const std::unique_ptr<brdf> lambert = modelAt("lambert", {});
    const fitTarget target = fitTarget::fromModel(*lambert);
    for (const row& r : table) {
        const offeredModel* m = findLibraryModel(r.model);
        const fitFormula* formula = fitFormulaOf(m->params);
        ASSERT_NE(formula, nullptr) << r.model;
        const std::unique_ptr<brdf> model = modelAt(r.model, r.at);
        std::vector<double> p;
        for (const paramDecl& d : m->params->params) p.push_back(d.get(*model));
        double worst = 0;
        for (std::size_t k = 0; k < target.size(); k += 101) {
            const fitBin& b = target.bins()[k];
            const double f = model->fr(b.in, b.out, normal);
            const double g = formula->value(fitGeometryOf(b, formula->readsAzimuth()), p.data());
            worst = std::max(worst, std::fabs(g - f) / (std::fabs(f) + 1e-3));
        }
        EXPECT_LT(worst, r.tolerance) << r.model << " row " << (&r - table);
    }
    // A model file, even one of a built-in model's name, has no formula.
    const std::string path = ::testing::TempDir() + "lambert-named.lbm";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("name lambert\nparam Kd 0.5 0 1 0.01\nfr = Kd / pi\n", out);
    std::fclose(out);
    const modelFileLoad load = loadModelFile(path);
    ASSERT_TRUE(load) << load.error;
    const std::unique_ptr<brdf> file(makeFileModel(load));
    EXPECT_EQ(fitFormulaOf(file->params()), nullptr);
}

// A block of bins evaluated in one call (fitFormula::values, what the fit's passes use) holds
// each bin's value and derivatives as value gives them, to the bit: every model, both of
// Cook-Torrance's Fresnel branches and Phong's integer, an odd count, a stride, and bins with
// the light or the viewer on the horizon among them.
TEST(FitFormula, ABlockIsEachBinsValueToTheBit) {
    const std::pair<const char*, std::vector<fitParamValue>> table[] = {
        {"lambert", {}},
        {"phong", {{"n", 7}}},
        {"blinn-phong", {}},
        {"cook-torrance", {}},
        {"cook-torrance", {{"Fo", 0}, {"m", 0.6f}}},
        {"ggx", {{"alpha_u", 0.02f}, {"alpha_v", 0.3f}}},
        {"ward", {}},
        {"ashikhmin-shirley", {}},
        {"oren-nayar", {{"sigma", 0.3f}}},
        {"principled", {{"anisotropic", 0.8f}}},
    };
    const std::unique_ptr<brdf> lambert = modelAt("lambert", {});
    const fitTarget target = fitTarget::fromModel(*lambert);
    std::vector<fitBin> bins;
    for (std::size_t k = 0; k < target.size() && bins.size() < 2 * fitFormulaBlock; k += 4099)
        bins.push_back(target.bins()[k]);
    fitBin horizon = bins[3];
    horizon.in = pVect(0.6f, 0.8f, 0);
    bins[3] = horizon;
    horizon = bins[8];
    horizon.out = pVect(-1, 0, 0);
    bins[8] = horizon;
    for (const auto& row : table) {
        const offeredModel* m = findLibraryModel(row.first);
        const fitFormula* formula = fitFormulaOf(m->params);
        ASSERT_NE(formula, nullptr) << row.first;
        const std::unique_ptr<brdf> model = modelAt(row.first, row.second);
        std::vector<double> p;
        for (const paramDecl& d : m->params->params) p.push_back(d.get(*model));
        const std::size_t n = p.size();
        for (const std::size_t stride : {std::size_t(1), std::size_t(3)}) {
            const std::size_t count = std::min(fitFormulaBlock - 1, (bins.size() - 1) / stride);
            std::vector<double> f(count), df(count * fitFormulaMaxParams), plain(count);
            formula->values(bins.data(), stride, count, p.data(), f.data(), df.data());
            formula->values(bins.data(), stride, count, p.data(), plain.data(), nullptr);
            std::size_t mismatched = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const fitGeometry g = fitGeometryOf(bins[k * stride], formula->readsAzimuth());
                double d[fitFormulaMaxParams];
                const double v = formula->value(g, p.data(), d);
                mismatched += std::memcmp(&v, &f[k], sizeof v) != 0;
                mismatched += std::memcmp(d, &df[k * fitFormulaMaxParams], n * sizeof v) != 0;
                const double w = formula->value(g, p.data());
                mismatched += std::memcmp(&w, &plain[k], sizeof w) != 0;
            }
            EXPECT_EQ(mismatched, 0u) << row.first << ", stride " << stride;
        }
    }
}

TEST(FitJacobian, MatchesCentralDifferences) {
    // The derivatives of each built-in formula, through the variables' change: every parameter
    // its own variable, shares of a dependent bound, an integer between two integers, and two
    // roughnesses apart.
    struct row {
        const char* model;
        std::vector<bool> held;
        std::vector<float> values;
        std::vector<double> x;
    };
    const row table[] = {
        {"lambert", {false}, {0.6f}, {0.35}},
        {"blinn-phong", {false, false, false}, {0.6f, 0.07f, 50}, {0.3, 0.4, 70}},
        {"ggx", {false, false, false, false}, {0.6f, 0.04f, 0.1f, 0.1f}, {0.3, 0.1, 0.2, 0.05}},
        {"ggx", {true, false, false, true}, {0.3f, 0.04f, 0.1f, 0.1f}, {0.5, 0.15}},
        {"cook-torrance", {true, false, true}, {0.3f, 0.04f, 0.25f}, {0.2}},
        {"ward", {false, false, false, false}, {0.6f, 0.07f, 0.15f, 0.15f}, {0.3, 0.5, 0.1, 0.3}},
        {"ashikhmin-shirley",
         {false, false, false, false},
         {0.6f, 0.04f, 100, 100},
         {0.3, 0.1, 50, 400}},
        {"oren-nayar", {false, false}, {0.6f, 1}, {0.3, 0.7}},
        // Isotropic, every other parameter free; and the anisotropic lobe's stretch free too.
        {"principled",
         {false, false, false, false, false, false, false, false, true},
         {0.8f, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0},
         {0.6, 0.3, 0.4, 0.5, 0.2, 0.3, 0.7, 0.4}},
        {"principled",
         {true, true, false, true, true, true, true, true, false},
         {0.8f, 0.2f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f},
         {0.35, 0.6}},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.model);
        expectJacobianMatches(r.model, r.held, r.values, r.x, 1e-4);
        expectFormulaMatchesDifferences(r.model, r.held, r.values, r.x);
    }
    // Every parameter its own variable, inside the box.
    expectJacobianMatches("cook-torrance", {false, false, false}, {0.6f, 0.04f, 0.09f},
                          {0.35, 0.06, 0.2}, 1e-2);
    // Ks as its share of 1 - Kd, and Phong's integer n between two integers.
    expectJacobianMatches("phong", {false, false, false}, {0.6f, 0.07f, 50}, {0.4, 0.3, 40.5},
                          1e-2);
    // At the top of a box the step goes down: Kd at 1 with the others held.
    expectJacobianMatches("cook-torrance", {false, true, true}, {0.6f, 0.04f, 0.09f}, {1.0}, 1e-2);
}

// The few residuals the solver is given for a formula keep what its steps read of all bins':
// [J~ r~]^T [J~ r~] = [J r]^T [J r], worked out here from every bin's residual and derivatives.
TEST(FitReduced, KeepsTheNormalEquationsOfEveryBin) {
    struct row {
        const char* model;
        std::vector<bool> held;
        std::vector<float> values;
        std::vector<double> x;
        fitMetric metric;
    };
    const row table[] = {
        {"cook-torrance",
         {false, false, false},
         {0.6f, 0.04f, 0.09f},
         {0.35, 0.06, 0.2},
         fitMetric::cos},
        {"ggx", {true, false, false, true}, {0.3f, 0.04f, 0.1f, 0.1f}, {0.5, 0.15}, fitMetric::log},
        // Ks as its share of 1 - Kd, and n between two integers.
        {"phong", {false, false, false}, {0.6f, 0.07f, 50}, {0.4, 0.3, 40.5}, fitMetric::cos},
    };
    const std::unique_ptr<brdf> cook =
        modelAt("cook-torrance", {{"Kd", 0.3f}, {"Fo", 0.05f}, {"m", 0.25f}});
    const fitTarget target = fitTarget::fromModel(*cook);
    for (const row& t : table) {
        SCOPED_TRACE(t.model);
        const fitSpec job = specOf(t.model);
        fitVariables vars;
        ASSERT_FALSE(vars.build(*job.decl, t.held, t.values,
                                std::vector<fitVariables::origin>(t.held.size())));
        const fitResiduals residuals(target, job, vars, t.metric);
        ASSERT_TRUE(residuals.byFormula());
        const std::size_t bins = residuals.count(), n = vars.count(), m = n + 1;
        ASSERT_EQ(residuals.reducedCount(), m);
        std::vector<double> r(bins), jacobian(bins * n);
        ASSERT_TRUE(residuals.evaluate(t.x.data(), r.data(), jacobian.data()));
        // Column n of [J r] is r.
        auto full = [&](std::size_t b, std::size_t i) {
            return i < n ? jacobian[b * n + i] : r[b];
        };
        std::vector<long double> G(m * m, 0);
        for (std::size_t b = 0; b < bins; ++b)
            for (std::size_t i = 0; i < m; ++i)
                for (std::size_t j = 0; j < m; ++j) G[i * m + j] += full(b, i) * full(b, j);
        std::vector<double> rr(m), jr(m * n);
        ASSERT_TRUE(residuals.evaluateReduced(t.x.data(), rr.data(), jr.data()));
        auto reduced = [&](std::size_t k, std::size_t i) { return i < n ? jr[k * n + i] : rr[k]; };
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t j = 0; j < m; ++j) {
                double g = 0;
                for (std::size_t k = 0; k < m; ++k) g += reduced(k, i) * reduced(k, j);
                const double scale = std::sqrt(double(G[i * m + i] * G[j * m + j]));
                EXPECT_NEAR(g, double(G[i * m + j]), 1e-9 * scale) << i << ", " << j;
            }
        // The residuals alone: their length, and nothing else.
        ASSERT_TRUE(residuals.evaluateReduced(t.x.data(), rr.data(), nullptr));
        EXPECT_NEAR(rr[0] * rr[0], double(G[m * m - 1]), 1e-12 * double(G[m * m - 1]));
        for (std::size_t k = 1; k < m; ++k) EXPECT_EQ(rr[k], 0);
    }
}

// What a fit refuses before it starts: each reason as data, the value's list and index in it,
// so that a front end can word it; the same from checkFitRequest before any target is read.
TEST(FitRequest, BadRequestsAreRefusedWithTheirReason) {
    const std::unique_ptr<brdf> lambert = modelAt("lambert", {});
    const fitTarget target = fitTarget::fromModel(*lambert);
    using kind = fieldError::kind;
    struct bad {
        const char* model;
        std::vector<fitParamValue> start, fix;
        kind what;
        std::string field, value, accepted;
        fitList list;
        int given;
    };
    const std::vector<bad> cases = {
        {"phong",
         {{"Kd", 0.2f}, {"q", 1}},
         {},
         kind::unknown,
         "q",
         "1",
         "Kd, Ks, n",
         fitList::start,
         1},
        {"phong", {}, {{"Kd", 1.5f}}, kind::outOfRange, "Kd", "1.5", "[1e-06, 1]", fitList::fix, 0},
        {"phong",
         {{"n", -2}},
         {},
         kind::outOfRange,
         "n",
         "-2",
         "an integer in [0, 16777216]",
         fitList::start,
         0},
        {"phong",
         {},
         {{"n", 2.5f}},
         kind::notInteger,
         "n",
         "2.5",
         "an integer in [0, 16777216]",
         fitList::fix,
         0},
        {"phong", {}, {{"Ks", 1}}, kind::outOfRange, "Ks", "1", "[1e-06, 1 - Kd]", fitList::fix, 0},
        // An alias is the same parameter: Cook-Torrance's F0 is Fo.
        {"cook-torrance",
         {{"Fo", 0.2f}},
         {{"F0", 0.3f}},
         kind::givenTwice,
         "Fo",
         "0.3",
         "",
         fitList::fix,
         0},
        {"lambert", {}, {{"Kd", 0.5f}}, kind::conflict, "", "", "", fitList::fix, -1},
    };
    for (const bad& c : cases) {
        fitSpec job = specOf(c.model);
        job.start = c.start;
        job.fix = c.fix;
        const fitResult r = fitModel(target, job);
        ASSERT_EQ(r.failure, fitFailure::request) << c.model << " " << c.field;
        ASSERT_TRUE(r.requestError) << c.field;
        const fitRequestError& e = *r.requestError;
        EXPECT_EQ(e.error.what, c.what) << c.field;
        EXPECT_EQ(e.error.field, c.field);
        EXPECT_EQ(e.error.owner, c.model) << c.field;
        EXPECT_EQ(e.error.value, c.value) << c.field;
        if (!c.accepted.empty()) {
            EXPECT_EQ(e.error.accepted, c.accepted) << c.field;
        }
        EXPECT_EQ(e.list, c.list) << c.field;
        EXPECT_EQ(e.error.given, c.given) << c.field;
        const std::optional<fitRequestError> before = checkFitRequest(job);
        ASSERT_TRUE(before) << c.field;
        EXPECT_EQ(before->error.what, e.error.what) << c.field;
        EXPECT_EQ(before->error.given, e.error.given) << c.field;
    }
    // Where a parameter given twice was given first.
    fitSpec twice = specOf("cook-torrance");
    twice.start = {{"Kd", 0.1f}, {"Fo", 0.2f}};
    twice.fix = {{"F0", 0.3f}};
    const std::optional<fitRequestError> e = checkFitRequest(twice);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->firstList, fitList::start);
    EXPECT_EQ(e->firstGiven, 1);
    // A request that passes has nothing to say.
    fitSpec fine = specOf("phong");
    fine.fix = {{"n", 12}};
    EXPECT_FALSE(checkFitRequest(fine));
    // No model at all.
    const std::optional<fitRequestError> none = checkFitRequest(fitSpec());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->error.field, "model");
    EXPECT_EQ(none->list, fitList::none);
    // A file with no bin measured: nothing to fit, told as the target's fault.
    const std::shared_ptr<const merlTable> empty = tableOf([](int, int, int) { return -1.0; });
    const fitResult r = fitModel(fitTarget::fromTable(*empty, merlChannel::lum), specOf("phong"));
    EXPECT_EQ(r.failure, fitFailure::target);
    EXPECT_FALSE(r.requestError);
}

// Two held values that each narrow the box of the same free parameter, from either side, until
// it is empty: y <= 1 - x held at 0.7 leaves x at most 0.3, z <= x held at 0.5 at least 0.5.
// The error is the second held value's, naming the parameter left without a value.
TEST(FitRequest, HeldValuesThatLeaveAFreeParameterNoValue) {
    static const modelParams decl = [] {
        modelParams d;
        d.name = "narrowed";
        paramDecl x, y, z;
        x.name = "x";
        x.lowest = 0;
        x.highest = 1;
        y.name = "y";
        y.lowest = 0;
        y.highest = paramBound(1, {{0, -1}});
        z.name = "z";
        z.lowest = 0;
        z.highest = paramBound(0, {{0, 1}});
        d.params = {x, y, z};
        return d;
    }();
    fitSpec job;
    job.decl = &decl;
    job.make = [] { return std::unique_ptr<brdf>(); };  // never called: no target is read
    job.fix = {{"y", 0.7f}, {"z", 0.5f}};
    const std::optional<fitRequestError> e = checkFitRequest(job);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error.what, fieldError::kind::conflict);
    EXPECT_EQ(e->error.field, "z");
    EXPECT_EQ(e->error.detail, "x");
    EXPECT_EQ(e->error.accepted, "[0, 1]");
    EXPECT_EQ(e->list, fitList::fix);
    EXPECT_EQ(e->error.given, 1);
    job.fix = {{"y", 0.5f}, {"z", 0.5f}};  // x = 0.5 exactly is left
    EXPECT_FALSE(checkFitRequest(job));
}

// Held parameters stay as given, and the free ones keep to the bounds they set.
TEST(FitRequest, HeldParametersStayAndNarrowTheOthers) {
    const std::unique_ptr<brdf> truth = modelAt("phong", {{"Kd", 0.7f}, {"Ks", 0.1f}, {"n", 20}});
    const fitTarget target = fitTarget::fromModel(*truth);
    fitSpec job = specOf("phong");
    job.fix = {{"Ks", 0.5f}};  // Kd can then be at most 0.5, below the truth's 0.7
    const fitResult r = fitModel(target, job);
    ASSERT_TRUE(r.ok()) << why(r);
    EXPECT_EQ(r.values[1], 0.5f);
    EXPECT_EQ(r.fixed, (std::vector<bool>{false, true, false}));
    EXPECT_LE(r.values[0], 1 - r.values[1]);
}

// A model read from a file is fitted through the same declaration, each thread evaluating an
// instance of its own: back to its parameters, and the same result on one thread as on all.
TEST(FitModelFile, ComesBackToItsParametersOnAnyNumberOfThreads) {
    const modelFileLoad load = compileModelText(
        "name Glossy\n"
        "param Kd 0.5 0 1 0.01 diffuse reflectance\n"
        "param w 0.2 0.01 1 0.01 lobe width in theta_h, radians\n"
        "fr = Kd / pi + exp(-theta_h^2 / w^2) / (pi * w^2) * cos_l\n",
        "glossy.lbm");
    ASSERT_TRUE(load) << load.error;
    std::unique_ptr<fileModel> truth = makeFileModel(load);
    truth->setValue(0, 0.35f);
    truth->setValue(1, 0.12f);
    const fitTarget target = fitTarget::fromModel(*truth);
    std::vector<fitResult> runs;
    for (unsigned threads : {1u, 0u}) {
        fitSpec job;
        job.decl = truth->params();
        job.make = [&load] { return std::unique_ptr<brdf>(makeFileModel(load)); };
        job.threads = threads;
        runs.push_back(fitModel(target, job));
        ASSERT_TRUE(runs.back().ok()) << why(runs.back());
    }
    EXPECT_NEAR(runs[0].values[0], 0.35f, 0.35e-3);
    EXPECT_NEAR(runs[0].values[1], 0.12f, 0.12e-3);
    EXPECT_LT(runs[0].cos.relative, 1e-5);
    EXPECT_EQ(runs[0].names, (std::vector<std::string>{"Kd", "w"}));
    EXPECT_EQ(runs[1].values, runs[0].values);
    EXPECT_EQ(runs[1].cos.rms, runs[0].cos.rms);
}

namespace {

// A model with one declared parameter whose every value is NaN: nothing a solver can start from.
class nanModel : public declaredBrdf {
  public:
    float k = 0.5f;
    float fr(pVect, pVect, pVect) override { return std::nanf(""); }
    const modelParams* params() const override {
        static const modelParams decl = [] {
            modelParams d;
            d.name = "nan";
            d.label = "NaN";
            d.description = "NaN everywhere";
            paramDecl k;
            k.name = "k";
            k.start = 0.5f;
            k.lowest = 0;
            k.highest = 1;
            k.get = [](const brdf& b) { return static_cast<const nanModel&>(b).k; };
            k.set = [](brdf& b, float v) { static_cast<nanModel&>(b).k = v; };
            d.params = {k};
            return d;
        }();
        return &decl;
    }
};

}  // namespace

// When the solver finds nothing, its own termination report says why, and nothing else is said
// on standard error.
TEST(FitRequest, ASolverFailureReportsWhyTheSolverStopped) {
    const std::unique_ptr<brdf> lambert = modelAt("lambert", {});
    fitSpec job;
    nanModel probe;
    job.decl = probe.params();
    job.make = [] { return std::unique_ptr<brdf>(new nanModel()); };
    const fitTarget target = fitTarget::fromModel(*lambert);
    testing::internal::CaptureStderr();
    const fitResult r = fitModel(target, job);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the result says it, once
    EXPECT_EQ(r.failure, fitFailure::solver);
    EXPECT_EQ(r.termination.rfind("FAILURE: ", 0), 0u) << r.termination;
}

// A target zero everywhere (0, -0, or values below the float range that the table reads as 0)
// has no error of its own to be relative to. The fit still runs: lambert's Kd goes to its
// lowest, 1e-6, where the cos metric's rms is Kd / pi times the root mean of
// (cos_l cos_v)^2 over the pairs, ((2 pi / 3) / (2 pi))^2 = 1/9, and the log metric's is
// Kd / pi times the root mean of cos_l^2, 1/3: Kd / (3 pi) and Kd / (sqrt(3) pi).
TEST(FitRelative, ATargetZeroEverywhereHasNoRelativeError) {
    const modelFileLoad zeroFile = compileModelText("name Zero\nfr = 0\n", "zero.lbm");
    ASSERT_TRUE(zeroFile) << zeroFile.error;
    std::unique_ptr<fileModel> zeroModel = makeFileModel(zeroFile);
    const struct {
        const char* what;
        fitTarget target;
    } cases[] = {
        {"a table of 0",
         fitTarget::fromTable(*tableOf([](int, int, int) { return 0.0; }), merlChannel::lum)},
        {"a table of -0",
         fitTarget::fromTable(*tableOf([](int, int, int) { return -0.0; }), merlChannel::green)},
        {"a table below the float range",
         fitTarget::fromTable(*tableOf([](int, int, int) { return 1e-310; }), merlChannel::lum)},
        {"a model file of 0", fitTarget::fromModel(*zeroModel)},
    };
    const double kd = 1e-6;
    for (const auto& c : cases) {
        ASSERT_GT(c.target.size(), 1000000u) << c.what;
        const fitResult r = fitModel(c.target, specOf("lambert"));
        ASSERT_TRUE(r.ok()) << c.what << ": " << why(r);
        EXPECT_FLOAT_EQ(r.values[0], float(kd)) << c.what;
        for (const fitError* e : {&r.cos, &r.log}) {
            EXPECT_FALSE(e->hasRelative()) << c.what;
            EXPECT_EQ(e->gap, fitRelativeGap::targetZero) << c.what;
            EXPECT_TRUE(std::isnan(e->relative)) << c.what;
        }
        EXPECT_NEAR(r.cos.rms, kd / (3 * pi), 0.01 * kd / (3 * pi)) << c.what;
        EXPECT_NEAR(r.log.rms, kd / (std::sqrt(3.0) * pi), 0.01 * kd / pi) << c.what;
    }
    // The errors of a model as it stands, the same way; and a target that is small but not
    // zero has its relative error.
    fitError cos, log;
    const std::unique_ptr<brdf> lambert = modelAt("lambert", {{"Kd", 0.5f}});
    fitErrors(cases[3].target, *lambert, cos, log);
    EXPECT_EQ(cos.gap, fitRelativeGap::targetZero);
    EXPECT_EQ(log.gap, fitRelativeGap::targetZero);
    const fitTarget tiny =
        fitTarget::fromTable(*tableOf([](int, int, int) { return 1e-30; }), merlChannel::lum);
    fitErrors(tiny, *lambert, cos, log);
    EXPECT_TRUE(cos.hasRelative() && log.hasRelative());
    EXPECT_TRUE(std::isfinite(cos.relative) && std::isfinite(log.relative));
}

namespace {

// A model file of n parameters, fr the mean of them over pi.
modelFileLoad manyParameters(int n) {
    std::string text = "name Many\n", sum = "0";
    for (int i = 1; i <= n; ++i) {
        text += "param p" + std::to_string(i) + " 0.5 0 1 0.01\n";
        sum += " + p" + std::to_string(i);
    }
    return compileModelText(text + "fr = (" + sum + ") / (" + std::to_string(n) + " * pi)\n",
                            "many.lbm");
}

}  // namespace

// The start grid grows as its points per parameter to the power of the free parameters, so a
// fit takes at most 12 of them: 13 is a request error before any target is read, and 12 score
// a grid of 2^12 = 4096 points and the start point.
TEST(FitRequest, AtMostTwelveFreeParametersAndAGridOf4096) {
    const modelFileLoad load = manyParameters(13);
    ASSERT_TRUE(load) << load.error;
    std::unique_ptr<fileModel> probe = makeFileModel(load);
    fitSpec job;
    job.decl = probe->params();
    job.make = [&load] { return std::unique_ptr<brdf>(makeFileModel(load)); };
    const std::optional<fitRequestError> e = checkFitRequest(job);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error.what, fieldError::kind::outOfRange);
    EXPECT_EQ(e->list, fitList::none);
    EXPECT_EQ(e->error.field, "free parameters");
    EXPECT_EQ(e->error.value, "13");
    EXPECT_EQ(e->error.highest, "12");
    EXPECT_EQ(e->error.detail, "13");
    // A few bins measured, so that the fits are quick.
    const fitTarget target = fitTarget::fromTable(
        *tableOf([](int ih, int, int) { return ih < 2 ? 0.3 / pi : -1.0; }), merlChannel::lum);
    ASSERT_GT(target.size(), 0u);
    ASSERT_LT(target.size(), 40000u);
    const fitResult refused = fitModel(target, job);
    EXPECT_EQ(refused.failure, fitFailure::request);
    ASSERT_TRUE(refused.requestError);
    EXPECT_EQ(refused.requestError->error.field, "free parameters");

    job.fix = {{"p13", 0.3f}};
    EXPECT_FALSE(checkFitRequest(job));
    const fitResult r = fitModel(target, job);
    ASSERT_TRUE(r.ok()) << why(r);
    EXPECT_EQ(r.starts, 4097);
    // The mean of the parameters is what the target fixes: 0.3.
    double mean = 0;
    for (float v : r.values) mean += v / 13.0;
    EXPECT_NEAR(mean, 0.3, 1e-4);
}

namespace {

// A table whose channel c holds f(cos_l, cos_v, cos_h, cos_d, cos_r, c) at every bin centre, the
// cosines worked out here from the centre pair in double (cos_r: the light against the mirror
// direction of the viewer).
template <class F>
std::shared_ptr<const merlTable> colourTableOf(F f) {
    const merlWriter::stored s = merlWriter::storedFromBrdf([&](int ih, int id, int ip, int c) {
        const merlWriter::dirPair p = merlWriter::pairAt(
            merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id), merlWriter::phiDCentre(ip));
        const double l[3] = {p.in.x, p.in.y, p.in.z}, v[3] = {-p.out.x, -p.out.y, -p.out.z};
        if (!(l[2] > 0 && v[2] > 0)) return 0.0;
        double h[3], hn = 0;
        for (int k = 0; k < 3; ++k) {
            h[k] = l[k] + v[k];
            hn += h[k] * h[k];
        }
        hn = std::sqrt(hn);
        const double cosD = (l[0] * h[0] + l[1] * h[1] + l[2] * h[2]) / hn;
        const double cosR = 2 * v[2] * l[2] - (v[0] * l[0] + v[1] * l[1] + v[2] * l[2]);
        return f(l[2], v[2], h[2] / hn, cosD, cosR, c);
    });
    const std::vector<unsigned char> bytes = merlWriter::fileBytes(s);
    const merlLoad load = parseMerlBytes(bytes.data(), bytes.size(), "colours.binary");
    EXPECT_TRUE(load) << load.error;
    return load.table;
}

}  // namespace

// A joint fit of r, g and b: each channel's reflectances come back and the shape's one value
// with them, from tables made from the models' formulas; Phong's Ks is bounded by each
// channel's own Kd and its integer n is shared.
TEST(FitRgb, EachChannelsReflectancesAndOneSharedShape) {
    const double kd[3] = {0.35, 0.2, 0.05}, f0[3] = {0.03, 0.12, 0.6}, alpha = 0.15;
    const std::shared_ptr<const merlTable> ggx =
        colourTableOf([&](double cl, double cv, double ch, double cd, double, int c) {
            const double a2 = alpha * alpha, q = ch * ch * (a2 - 1) + 1;
            const double D = a2 / (pi * q * q);
            auto lambda = [&](double w) {
                return (-1 + std::sqrt(1 + a2 * (1 - w * w) / (w * w))) / 2;
            };
            const double G2 = 1 / (1 + lambda(cl) + lambda(cv));
            const double F = f0[c] + (1 - f0[c]) * std::pow(1 - cd, 5);
            return kd[c] / pi + F * D * G2 / (4 * cl * cv);
        });
    const fitResult r = fitModelRgb(*ggx, specOf("ggx"));
    ASSERT_TRUE(r.ok()) << why(r);
    ASSERT_EQ(r.names, (std::vector<std::string>{"Kd", "F0", "alpha_u", "alpha_v"}));
    EXPECT_EQ(r.colour, (std::vector<bool>{true, true, false, false}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(r.rgb[0][c], kd[c], 1e-3) << "Kd, channel " << c;
        EXPECT_NEAR(r.rgb[1][c], f0[c], 1e-3) << "F0, channel " << c;
        EXPECT_NEAR(r.rgb[2][c], alpha, 1e-3) << "alpha_u, channel " << c;
        EXPECT_EQ(r.rgb[3][c], r.rgb[2][c]);
        EXPECT_LT(r.cosRgb[c].relative, 1e-3);
    }
    EXPECT_NEAR(r.values[0], 0.2126 * kd[0] + 0.7152 * kd[1] + 0.0722 * kd[2], 1e-3);
    EXPECT_EQ(r.bins, r.binsRgb[0] + r.binsRgb[1] + r.binsRgb[2]);

    const double pkd[3] = {0.5, 0.3, 0.1}, pks[3] = {0.4, 0.2, 0.85};
    const int n = 30;
    const std::shared_ptr<const merlTable> phong =
        colourTableOf([&](double, double, double, double, double cr, int c) {
            return pkd[c] / pi + (n + 2) * pks[c] / (2 * pi) * std::pow(std::max(cr, 0.0), n);
        });
    const fitResult p = fitModelRgb(*phong, specOf("phong"));
    ASSERT_TRUE(p.ok()) << why(p);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(p.rgb[0][c], pkd[c], 1e-3) << "Kd, channel " << c;
        EXPECT_NEAR(p.rgb[1][c], pks[c], 1e-3) << "Ks, channel " << c;
        EXPECT_EQ(p.rgb[2][c], n);
    }

    // A held colour parameter holds in every channel; a table with a channel not measured
    // anywhere is no target.
    fitSpec held = specOf("ggx");
    held.fix = {{"F0", 0.1f}};
    const fitResult h = fitModelRgb(*ggx, held);
    ASSERT_TRUE(h.ok()) << why(h);
    EXPECT_EQ(h.rgb[1], (std::array<float, 3>{0.1f, 0.1f, 0.1f}));
    EXPECT_TRUE(h.fixed[1]);
    const std::shared_ptr<const merlTable> noBlue = colourTableOf(
        [](double, double, double, double, double, int c) { return c == 2 ? -1.0 : 0.2; });
    EXPECT_EQ(fitModelRgb(*noBlue, specOf("lambert")).failure, fitFailure::target);
}
