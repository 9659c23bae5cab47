// A model tabulated as a measured file and read back by the project's own reader: every
// channel holds the model's value at the bin's centre, pairs below the surface are unmeasured,
// and the measured model built from the file gives the model back there, whatever phi_h.

#include "brdf/merl_tabulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "brdf/cook_torrance.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "brdf/models/ggx.h"
#include "brdf/phong.h"
#include "support/merl_writer.h"

namespace {

const pVect normal(0, 0, 1);

class nanNearTheNormal : public brdf {
  public:
    float fr(pVect in, pVect, pVect) override { return in.z > 0.99f ? std::nanf("") : 0.1f; }
    int nbParam() override { return 0; }
    void resetParam(int) override {}
    void changeParam(int, float) override {}
    char* paramValues() override { return paramText; }
};

std::uint32_t int32At(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

TEST(MerlTabulate, TheReaderGetsTheModelBackAtEveryBinCentre) {
    for (const bool phong : {false, true}) {
        SCOPED_TRACE(phong ? "phong" : "cook-torrance");
        rCook cook;
        rPhong lobe;
        brdf& model = phong ? static_cast<brdf&>(lobe) : static_cast<brdf&>(cook);
        std::string error;
        const std::vector<unsigned char> bytes = tabulateMerl(model, error);
        ASSERT_EQ(bytes.size(), merlWriter::bytes) << error;
        EXPECT_EQ(int32At(bytes, 0), 90u);
        EXPECT_EQ(int32At(bytes, 4), 90u);
        EXPECT_EQ(int32At(bytes, 8), 180u);
        const merlLoad load = parseMerlBytes(bytes.data(), bytes.size(), "tabulated.binary");
        ASSERT_TRUE(load) << load.error;
        std::size_t unmeasured = 0, below = 0;
        for (int ih = 0; ih < merlWriter::nH; ++ih)
            for (int id = 0; id < merlWriter::nD; ++id)
                for (int ip = 0; ip < merlWriter::nP; ++ip) {
                    // The centre pair from the test's own rotations.
                    const merlWriter::dirPair p = merlWriter::pairAt(merlWriter::thetaHCentre(ih),
                                                                     merlWriter::thetaDCentre(id),
                                                                     merlWriter::phiDCentre(ip));
                    const float* v = &load.table->values[3 * merlWriter::bin(ih, id, ip)];
                    const bool under = p.in.z < 0 || p.out.z > 0;
                    below += under;
                    unmeasured += v[0] < 0;
                    if (under) {
                        for (int c = 0; c < 3; ++c) ASSERT_EQ(v[c], merl::unmeasured);
                        continue;
                    }
                    const float want = model.fr(p.in, p.out, normal);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(v[c], want, 4e-7f * want) << ih << " " << id << " " << ip;
                }
        EXPECT_EQ(unmeasured, below);
        // Pairs whose difference angle and half angle together exceed 90 degrees dip below.
        EXPECT_GT(below, merlWriter::bins / 5);
        EXPECT_LT(below, merlWriter::bins / 2);

        // The measured model at centre pairs turned about the normal: isotropy holds.
        rMeasured measured(load.table, merlChannel::red, merlLookup::nearest);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> h(0, 89), d(0, 89), q(0, 179);
        std::uniform_real_distribution<double> turn(0, 2 * merlWriter::pi);
        for (int k = 0; k < 2000; ++k) {
            const int ih = h(rng), id = d(rng), ip = q(rng);
            const merlWriter::dirPair p =
                merlWriter::pairAt(merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id),
                                   merlWriter::phiDCentre(ip), turn(rng));
            if (p.in.z < 1e-3f || p.out.z > -1e-3f) continue;
            const float want = model.fr(p.in, p.out, normal);
            EXPECT_NEAR(measured.fr(p.in, p.out, normal), want, 1e-4f * want + 1e-6f)
                << ih << " " << id << " " << ip;
        }
    }
}

TEST(MerlTabulate, AValueTheFormatCannotHoldIsRefused) {
    nanNearTheNormal model;
    std::string error;
    EXPECT_TRUE(tabulateMerl(model, error).empty());
    EXPECT_NE(error.find("bin (0, 0,"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot hold"), std::string::npos) << error;
}

}  // namespace

// An anisotropic model tabulated as its mean over turns about the normal: each bin holds the
// mean of fr over the centre pair turned by 360/n degrees n times, worked out here from the
// test's own centre pairs and rotations.
TEST(MerlTabulate, AnAnisotropicModelIsTabulatedAsItsMeanOverTurns) {
    rGGX ggx;
    ggx.alpha_u = 0.08f;
    ggx.alpha_v = 0.4f;
    const int turns = 6;
    std::string error;
    const std::vector<unsigned char> bytes = tabulateMerl(ggx, error, turns);
    ASSERT_EQ(bytes.size(), merlWriter::bytes) << error;
    const merlLoad load = parseMerlBytes(bytes.data(), bytes.size(), "averaged.binary");
    ASSERT_TRUE(load) << load.error;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> h(0, 89), d(0, 89), q(0, 179);
    int checked = 0;
    for (int k = 0; k < 300; ++k) {
        const int ih = h(rng), id = d(rng), ip = q(rng);
        double mean = 0;
        bool under = false;
        for (int t = 0; t < turns; ++t) {
            const merlWriter::dirPair p =
                merlWriter::pairAt(merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id),
                                   merlWriter::phiDCentre(ip), 2 * merlWriter::pi * t / turns);
            under = under || p.in.z < 0 || p.out.z > 0;
            mean += ggx.fr(p.in, p.out, normal) / turns;
        }
        if (under) continue;
        const float* v = &load.table->values[3 * merlWriter::bin(ih, id, ip)];
        // The float turns of the two computations differ in their last bits.
        EXPECT_NEAR(v[0], mean, 2e-4 * mean + 1e-6) << ih << " " << id << " " << ip;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}
