// Fitting: the cell measure by its integrals, round trips through synthesized measured files,
// noise, unmeasured regions, one model against another on any number of threads, the
// derivatives the solver is given, and the requests refused.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/fit.h"
#include "analysis/fit_problem.h"
#include "brdf/library_models.h"
#include "support/merl_writer.h"

namespace {

constexpr double pi = 3.141592653589793;
const pVect normal(0, 0, 1);

std::unique_ptr<brdf> modelAt(const std::string& name, const std::vector<fitParamValue>& params) {
    const offeredModel* m = findLibraryModel(name);
    EXPECT_NE(m, nullptr) << name;
    std::unique_ptr<brdf> model = m->make();
    for (const fitParamValue& p : params) {
        const int i = m->params->indexOf(p.first);
        EXPECT_GE(i, 0) << name << " " << p.first;
        m->params->params[std::size_t(i)].set(*model, p.second);
    }
    return model;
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
    const merlWriter::stored s = merlWriter::storedFromBrdf(
        [&](int ih, int id, int ip, int) { return f(ih, id, ip); });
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

namespace {

struct roundTrip {
    const char* model;
    std::vector<fitParamValue> truth;
    const char* undetermined;  // a parameter the data cannot fix, or ""
};

// Fits the model back to a file made from it at the truth; returns the result.
fitResult fitBack(const roundTrip& c, fitMetric metric = fitMetric::cos) {
    const std::unique_ptr<brdf> truth = modelAt(c.model, c.truth);
    const std::shared_ptr<const merlTable> table =
        tableOf([&](int ih, int id, int ip) { return double(frAtCentre(*truth, ih, id, ip)); });
    fitSpec spec = specOf(c.model);
    spec.metric = metric;
    return fitModel(fitTarget::fromTable(*table, merlChannel::green), spec);
}

void expectTruth(const roundTrip& c, const fitResult& r) {
    for (const fitParamValue& t : c.truth) {
        const offeredModel* m = findLibraryModel(c.model);
        const std::size_t i = std::size_t(m->params->indexOf(t.first));
        if (t.first == c.undetermined) continue;
        if (m->params->params[i].kind == paramKind::integer)
            EXPECT_NEAR(r.values[i], t.second, 1) << c.model << " " << t.first;
        else
            EXPECT_NEAR(r.values[i], t.second, 1e-3 * t.second) << c.model << " " << t.first;
    }
}

}  // namespace

// Each model of the library, fitted to a file made from it, comes back to its parameters with
// an error at the level of the float values the file holds.
TEST(FitRoundTrip, EveryLibraryModelComesBackFromItsOwnFile) {
    const std::vector<roundTrip> cases = {
        {"lambert", {{"Kd", 0.42f}}, ""},
        {"phong", {{"Kd", 0.3f}, {"Ks", 0.2f}, {"n", 37}}, ""},
        {"cook-torrance", {{"Kd", 0.25f}, {"Fo", 0.08f}, {"m", 0.2f}}, ""},
        {"oren-nayar", {{"Kd", 0.55f}, {"sigma", 0.4f}}, ""},
    };
    for (const roundTrip& c : cases) {
        const fitResult r = fitBack(c);
        ASSERT_TRUE(r.ok()) << c.model << ": " << r.error;
        expectTruth(c, r);
        EXPECT_LT(r.cos.relative, 1e-5) << c.model;
        EXPECT_LT(r.log.relative, 1e-5) << c.model;
        printf("%s %s it %d starts %d %.2fs cos %.3g log %.3g\n", c.model, r.optionLine.c_str(), r.iterations, r.starts, r.seconds, r.cos.relative, r.log.relative);
    }
}
