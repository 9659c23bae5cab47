// The albedo of measured tables, against the cell-exact reference (unit/albedo_cell_reference.h),
// closed forms and the analytic model a table was made from.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "analysis/albedo.h"
#include "analysis/parallel.h"
#include "brdf/cook_torrance.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/merl_tabulate.h"
#include "support/merl_writer.h"
#include "unit/albedo_cell_reference.h"

namespace {

using merlWriter::pi;

std::shared_ptr<const merlTable> tableFromBytes(const std::vector<unsigned char>& b) {
    merlLoad r = parseMerlBytes(b.data(), b.size(), "synthetic.binary");
    EXPECT_TRUE(r) << r.error;
    return r.table;
}

std::shared_ptr<const merlTable> tableOf(const merlWriter::stored& s) {
    return tableFromBytes(merlWriter::fileBytes(s));
}

// Stored numbers 1000 + 100 cos(2 pi k / 90), k the phi_d bin: two periods over phi_d, and not
// symmetric about the plane of incidence (bins k and 179 - k differ).
const std::shared_ptr<const merlTable>& phiDTable() {
    static const auto t = tableOf(merlWriter::storedNumbers(
        [](int, int, int ip, int) { return 1000 + 100 * std::cos(2 * pi * ip / 90); }));
    return t;
}

// Uniform random stored numbers in [1, 3000], 5 % of the bins unmeasured: a kink at every
// centre in every direction, and renormalised weights about the holes.
const std::shared_ptr<const merlTable>& randomTable() {
    static const auto t = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<double> bin(merlWriter::bins);
        for (double& v : bin) v = u(rng) < 0.05 ? -1 : 1 + 2999 * u(rng);
        return tableOf(merlWriter::storedNumbers(
            [&](int ih, int id, int ip, int) { return bin[merlWriter::bin(ih, id, ip)]; }));
    }();
    return t;
}

// Varying in theta_h alone, strongly over the first bins (a narrow lobe) and slowly after.
const std::shared_ptr<const merlTable>& thetaHTable() {
    static const auto t = tableOf(merlWriter::storedNumbers(
        [](int ih, int, int, int) { return 100 + 5000 * std::exp(-ih / 6.0); }));
    return t;
}

// Cook-Torrance at its defaults through the tabulation `lobescope-cli tabulate` writes.
const std::shared_ptr<const merlTable>& cookTable() {
    static const auto t = [] {
        rCook cook;
        std::string error;
        const std::vector<unsigned char> b = tabulateMerl(cook, error);
        EXPECT_EQ(error, "");
        return tableFromBytes(b);
    }();
    return t;
}

// Varying in all three coordinates at once, in phi_d without symmetry about the plane of
// incidence: an index worked out the wrong way round in any of them moves the albedo.
const std::shared_ptr<const merlTable>& allThreeTable() {
    static const auto t = tableOf(merlWriter::storedNumbers([](int ih, int id, int ip, int) {
        return 1000 + 300 * std::cos(2 * pi * ip / 90 + 0.3) + 2000 * std::exp(-ih / 6.0) +
               5.0 * id;
    }));
    return t;
}

struct hardTable {
    const char* what;
    const std::shared_ptr<const merlTable>& (*table)();
    merlChannel channel;
    float thetaDeg;
};

const hardTable hardTables[] = {
    {"varying with phi_d", phiDTable, merlChannel::lum, 30},
    {"varying with phi_d", phiDTable, merlChannel::lum, 89},
    {"random, 5 % unmeasured", randomTable, merlChannel::lum, 0},
    {"random, 5 % unmeasured", randomTable, merlChannel::lum, 30},
    {"random, 5 % unmeasured", randomTable, merlChannel::lum, 60},
    {"random, 5 % unmeasured", randomTable, merlChannel::lum, 89},
    {"varying with theta_h", thetaHTable, merlChannel::lum, 30},
    {"tabulated Cook-Torrance", cookTable, merlChannel::red, 60},
    {"varying in all three", allThreeTable, merlChannel::lum, 0},
    {"varying in all three", allThreeTable, merlChannel::lum, 45},
    {"varying in all three", allThreeTable, merlChannel::lum, 89},
    {"varying in all three", allThreeTable, merlChannel::lum, 90},
};

// Each state reaches 1e-4 against the reference, whose own Richardson check must be well
// under that for the comparison to mean anything; the estimate covers the error found (the
// reference's uncertainty allowed for).
TEST(MeasuredAlbedo, HardTablesAgreeWithTheCellExactReference) {
    const int threads = static_cast<int>(usableCores());
    for (const hardTable& s : hardTables) {
        SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(s.thetaDeg));
        rMeasured model(s.table(), s.channel);
        const cellReference::result ref =
            cellReference::albedo(model, albedoIncidentDirection(s.thetaDeg), 360, 4, threads);
        ASSERT_LT(ref.error, 5e-5);
        const albedoEstimate e = albedoEstimateAt(model, s.thetaDeg);
        const double error = std::fabs(e.rho - ref.value) / ref.value;
        EXPECT_LT(error, 1e-4);
        EXPECT_LE(error, e.error + ref.error);
        EXPECT_LT(e.error, 1e-4);
    }
}

// A table made from a model holds its albedo to the resolution of the bins: the interpolation
// of the lobe (m = 0.09 spans some twenty theta_h bins) and, toward grazing, the theta_d bins
// that Fresnel and masking change across. Away from grazing that is within 1e-3.
TEST(MeasuredAlbedo, TabulatedCookTorranceKeepsTheModelsAlbedo) {
    rCook cook;
    rMeasured model(cookTable(), merlChannel::red);
    for (float theta : {0.f, 30.f, 60.f}) {
        const double analytic = directionalAlbedo(cook, theta);
        EXPECT_NEAR(directionalAlbedo(model, theta), analytic, 1e-3 * analytic) << theta;
    }
}

// With the nearest lookup the table is constant within its cells and jumps at their edges. At
// normal incidence theta_h = theta_d = theta_o / 2, so a table that varies with theta_d alone
// gives rho = pi sum_k f_k (sin^2(2 e_{k+1}) - sin^2(2 e_k)) over the theta_d edges e_k = k
// degrees, up to theta_o = 90 degrees (k < 45). Exact whatever the jumps.
TEST(MeasuredAlbedo, NearestLookupFollowsTheCellEdges) {
    auto f = [](int id) { return id % 2 ? 3000.0 : 100.0 + 40 * id; };
    rMeasured model(tableOf(merlWriter::storedNumbers(
                        [&](int, int id, int, int c) { return c == 0 ? f(id) : 0.0; })),
                    merlChannel::red, merlLookup::nearest);
    double expected = 0;
    for (int k = 0; k < 45; ++k) {
        const double a = std::sin(2 * k * pi / 180), b = std::sin(2 * (k + 1) * pi / 180);
        expected += pi * f(k) * merlWriter::toBrdf[0] * (b * b - a * a);
    }
    const albedoEstimate e = albedoEstimateAt(model, 0);
    EXPECT_NEAR(e.rho, expected, 1e-6 * expected);
    EXPECT_LT(e.error, 1e-4);
}

// A tighter tolerance than one pass reaches halves every piece; the estimate stays honest
// against the first pass's value.
TEST(MeasuredAlbedo, TighterToleranceHalvesThePieces) {
    rMeasured model(randomTable());
    const albedoEstimate first = albedoEstimateAt(model, 30);
    const albedoEstimate tight = albedoEstimateAt(model, 30, 1e-6);
    EXPECT_GT(first.error, 1e-6);
    EXPECT_LT(tight.error, first.error);
    EXPECT_LE(std::fabs(tight.rho - first.rho) / tight.rho, first.error);
}

// The same table seen only through fr and its cells, as any tabulated model: the quadrature
// then calls fr at float directions instead of reading the table from its own angles.
class throughFr : public brdf {
  public:
    explicit throughFr(rMeasured& m) : model(m) {}
    float fr(pVect in, pVect out, pVect n) override { return model.fr(in, out, n); }
    int nbParam() override { return 0; }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override { return model.paramValues(); }
    lobeShape lobe() const override { return model.lobe(); }
    frThreads threads() const override { return frThreads::any; }
    rMeasured& model;
};

// Reading the table directly gives fr's albedo up to the rounding of the directions to float,
// which moves single values near grazing theta_d by up to 3e-5 but rho by under 1e-5; both
// lookups, missing bins included.
TEST(MeasuredAlbedo, TheTableReadDirectlyGivesFrsAlbedo) {
    const struct {
        const char* what;
        const std::shared_ptr<const merlTable>& (*table)();
        merlLookup lookup;
    } cases[] = {{"varying in all three", allThreeTable, merlLookup::linear},
                 {"random, 5 % unmeasured", randomTable, merlLookup::linear},
                 {"random, 5 % unmeasured", randomTable, merlLookup::nearest}};
    for (const auto& c : cases) {
        rMeasured model(c.table(), merlChannel::lum, c.lookup);
        throughFr viaFr(model);
        for (float theta : {0.f, 45.f, 89.f, 90.f}) {
            SCOPED_TRACE(std::string(c.what) + " " + merlLookupWord(c.lookup) + " at " +
                         std::to_string(theta));
            const albedoEstimate direct = albedoEstimateAt(model, theta, 1e-6);
            const albedoEstimate generic = albedoEstimateAt(viaFr, theta, 1e-6);
            EXPECT_NEAR(direct.rho, generic.rho, 1e-5 * generic.rho);
            EXPECT_NEAR(direct.error, generic.error, 1e-5 + 0.5 * generic.error);
        }
    }
}

// A nearest lookup jumps where a ring passes a cell's corner, which no break follows: the
// estimate still covers what a finer rule finds (before 3 points were required there, 2
// points against 1 reported 7e-6 at 62 degrees for an actual 5e-4).
TEST(MeasuredAlbedo, NearestLookupsEstimateCoversAFinerRule) {
    rMeasured model(randomTable(), merlChannel::lum, merlLookup::nearest);
    for (float theta : {16.f, 62.f}) {
        SCOPED_TRACE(theta);
        const albedoEstimate e = albedoEstimateAt(model, theta);
        const albedoEstimate finer = albedoEstimateAt(model, theta, 1e-6);
        EXPECT_LE(std::fabs(e.rho - finer.rho) / finer.rho, e.error + finer.error);
    }
}

}  // namespace
