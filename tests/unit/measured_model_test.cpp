#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "brdf/cook_torrance.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "support/merl_writer.h"

// The measured model on synthesized tables: constant tables give their constant, a table of
// Cook-Torrance at the bin centres gives Cook-Torrance back, the bins it reads follow from the
// half and difference angles worked out here by rotations, unmeasured bins drop out.

namespace {

using merlWriter::nD;
using merlWriter::nH;
using merlWriter::nP;
using merlWriter::pi;

const pVect normal(0, 0, 1);
const double lumWeights[3] = {0.2126, 0.7152, 0.0722};

std::shared_ptr<const merlTable> tableOf(const merlWriter::stored& s) {
    const std::vector<unsigned char> b = merlWriter::fileBytes(s);
    merlLoad r = parseMerlBytes(b.data(), b.size(), "synthetic.binary");
    EXPECT_TRUE(r) << r.error;
    return r.table;
}

// Kd / pi per channel, Kd = 0.5, 0.6, 0.7.
const std::shared_ptr<const merlTable>& lambertTable() {
    static const auto t = tableOf(
        merlWriter::storedFromBrdf([](int, int, int, int c) { return (0.5 + 0.1 * c) / pi; }));
    return t;
}

// Both directions of a bin centre's pair above the horizon.
bool aboveHorizon(const merlWriter::dirPair& p) {
    return p.in.z > 1e-6f && -p.out.z > 1e-6f;
}

merlWriter::dirPair centrePair(int ih, int id, int ip, double phiH = 0) {
    return merlWriter::pairAt(merlWriter::thetaHCentre(ih), merlWriter::thetaDCentre(id),
                              merlWriter::phiDCentre(ip), phiH);
}

// The project's Cook-Torrance at each bin centre, in every channel; bins whose centre pair
// dips below the horizon are unmeasured, as in real measurements.
const std::shared_ptr<const merlTable>& cookTable() {
    static const auto t = tableOf(merlWriter::storedFromBrdf([](int ih, int id, int ip, int) {
        static rCook cook;
        const merlWriter::dirPair p = centrePair(ih, id, ip);
        return aboveHorizon(p) ? double(cook.fr(p.in, p.out, normal)) : -1.0;
    }));
    return t;
}

// A value linear in the three bin indices, which trilinear interpolation reproduces.
double ramp(int ih, int id, int ip) {
    return 1 + 0.5 * ih + 0.25 * id + 0.01 * ip;
}

// A random pair above the surface, uniform in the directions.
merlWriter::dirPair randomPair(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    auto dir = [&] {
        const double z = u(rng), phi = 2 * pi * u(rng), s = std::sqrt(1 - z * z);
        return pVect(float(s * std::cos(phi)), float(s * std::sin(phi)), float(z));
    };
    pVect L = dir(), V = dir();
    return {L, -V};
}

// The continuous index coordinates of a pair, from the rotations in merl_writer.h.
struct coords {
    double h, d, p;
};
coords coordsOf(const merlWriter::dirPair& pr) {
    coords x;
    merlWriter::indexCoordinates(merlWriter::anglesOf(pr.in, pr.out), x.h, x.d, x.p);
    return x;
}

// The two bins that the linear lookup mixes along one axis and the weight of the second.
struct axis {
    int i0, i1;
    double w1;
};
axis heldAxis(double x, int n) {
    const double u = std::clamp(x - 0.5, 0.0, double(n - 1));
    const int i = std::min(int(u), n - 2);
    return {i, i + 1, u - i};
}
axis wrappedAxis(double x, int n) {
    const double u = x - 0.5;
    const int i = int(std::floor(u));
    return {(i + n) % n, (i + 1) % n, u - i};
}

// The largest difference in channel c between bin (ih, id, ip) and a measured neighbour along
// one axis (phi_d wrapping round).
double largestStep(const std::vector<float>& v, int ih, int id, int ip, int c) {
    const float centre = v[3 * merlWriter::bin(ih, id, ip) + c];
    double step = 0;
    for (int s : {-1, 1}) {
        const float n[3] = {v[3 * merlWriter::bin(std::clamp(ih + s, 0, nH - 1), id, ip) + c],
                            v[3 * merlWriter::bin(ih, std::clamp(id + s, 0, nD - 1), ip) + c],
                            v[3 * merlWriter::bin(ih, id, (ip + s + nP) % nP) + c]};
        for (float b : n)
            if (b >= 0) step = std::max(step, std::fabs(double(b) - centre));
    }
    return step;
}

TEST(MeasuredModel, ConstantTableGivesItsConstantEverywhereInEveryChannel) {
    std::mt19937 rng(42);
    std::vector<merlWriter::dirPair> pairs;
    for (int k = 0; k < 3000; ++k) pairs.push_back(randomPair(rng));
    // At the normal together, on the mirror and retro paths, at grazing.
    pairs.push_back({pVect(0, 0, 1), pVect(0, 0, -1)});
    pairs.push_back(merlWriter::pairAt(0.3, 0.3, 0));
    pairs.push_back(merlWriter::pairAt(0.7, 0, 0));
    pairs.push_back(merlWriter::pairAt(pi / 4, pi / 4, pi / 2 - 1e-9));
    pairs.push_back({pVect(1, 0, 0), pVect(1, 0, 0)});
    const merlChannel channels[] = {merlChannel::red, merlChannel::green, merlChannel::blue,
                                    merlChannel::lum};
    const double lum = (0.2126 * 0.5 + 0.7152 * 0.6 + 0.0722 * 0.7) / pi;
    for (merlLookup lookup : {merlLookup::nearest, merlLookup::linear}) {
        for (int c = 0; c < 4; ++c) {
            rMeasured m(lambertTable(), channels[c], lookup);
            const double want = c < 3 ? (0.5 + 0.1 * c) / pi : lum;
            int wrong = 0;
            for (const auto& p : pairs)
                if (std::fabs(m.fr(p.in, p.out, normal) - want) > 1e-6 * want) ++wrong;
            EXPECT_EQ(wrong, 0) << "channel " << c << " lookup " << int(lookup);
        }
    }
}

TEST(MeasuredModel, CookTorranceTableGivesTheModelBackAtTheBinCentres) {
    rCook cook;
    rMeasured nearest(cookTable(), merlChannel::green, merlLookup::nearest);
    rMeasured linear(cookTable(), merlChannel::green, merlLookup::linear);
    std::mt19937 rng(9);
    int checked = 0, nearestWrong = 0, linearWrong = 0;
    for (int ih = 0; ih < nH; ++ih) {
        for (int id = 0; id < nD; id += 3) {
            for (int ip = int(rng() % 7); ip < nP; ip += 7) {
                // Turned about the normal: an isotropic table reads the same at every phi_h. Not
                // at the first theta_h bin: its H is within 0.05 mrad of the normal, and there
                // the rounding of a turned float pair moves phi_d by a bin near grazing.
                const double phiH = ih == 0 ? 0 : 2 * pi * double(rng() % 1000) / 1000;
                const merlWriter::dirPair p = centrePair(ih, id, ip, phiH);
                if (!aboveHorizon(p)) continue;
                const merlWriter::dirPair p0 = centrePair(ih, id, ip);
                const float want = cook.fr(p0.in, p0.out, normal);
                ++checked;
                if (nearest.fr(p.in, p.out, normal) != want) ++nearestWrong;
                // Off the centre by the rounding of the float directions only, a thousandth of
                // a bin along each axis at most (near grazing, where H is short, mostly in phi_d).
                const double allowed = 3e-3 * largestStep(cookTable()->values, ih, id, ip, 1);
                if (std::fabs(linear.fr(p.in, p.out, normal) - want) > allowed + 1e-6 * want)
                    ++linearWrong;
            }
        }
    }
    EXPECT_GT(checked, 30000);
    EXPECT_EQ(nearestWrong, 0);
    EXPECT_EQ(linearWrong, 0);
}

// Between centres the linear lookup is a weighted mean of the eight neighbouring bins: never
// outside their range. Against the model itself it is within 2% wherever those neighbours
// differ from each other by under 20% (the lobe's core, where theta_h bins are a degree wide
// and the peak falls off by much more per bin, is left to the first bound).
TEST(MeasuredModel, LinearLookupBetweenCentresStaysWithinItsNeighbours) {
    rCook cook;
    rMeasured linear(cookTable(), merlChannel::red);
    const std::vector<float>& v = cookTable()->values;
    std::mt19937 rng(5);
    int outside = 0, far = 0, smooth = 0, checked = 0;
    for (int k = 0; k < 20000; ++k) {
        const merlWriter::dirPair p = randomPair(rng);
        const coords x = coordsOf(p);
        const axis h = heldAxis(x.h, nH), d = heldAxis(x.d, nD), q = wrappedAxis(x.p, nP);
        float lo = INFINITY, hi = -INFINITY;
        for (int ih : {h.i0, h.i1})
            for (int id : {d.i0, d.i1})
                for (int ip : {q.i0, q.i1}) {
                    const float b = v[3 * merlWriter::bin(ih, id, ip)];
                    lo = std::min(lo, b);
                    hi = std::max(hi, b);
                }
        if (lo < 0) continue;  // an unmeasured neighbour: the next test
        ++checked;
        const float got = linear.fr(p.in, p.out, normal);
        if (got < lo * (1 - 1e-6f) || got > hi * (1 + 1e-6f)) ++outside;
        if (hi < 1.2f * lo) {
            ++smooth;
            const float want = cook.fr(p.in, p.out, normal);
            if (std::fabs(got - want) > 0.02f * want) ++far;
        }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(smooth, checked / 2);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(far, 0);
}

// Red holds each bin's own number, green the ramp, blue the ramp with holes: a block of bins
// around (40, 30, 0) unmeasured, reaching across phi_d = 0 to bin 179.
bool inHole(int ih, int id, int ip) {
    return ih >= 39 && ih <= 41 && id >= 29 && id <= 31 && (ip <= 1 || ip >= 178);
}
const std::shared_ptr<const merlTable>& indexTable() {
    static const auto t = tableOf(merlWriter::storedFromBrdf([](int ih, int id, int ip, int c) {
        if (c == 0) return double(merlWriter::bin(ih, id, ip));
        if (c == 2 && inHole(ih, id, ip)) return -1.0;
        return ramp(ih, id, ip);
    }));
    return t;
}

bool nearBinEdge(double x) {
    return std::fabs(x - std::round(x)) < 1e-4;
}

// The truncated angles of brdf.h, worked out by rotations: the bin fr reads. Reciprocity
// (in and V swapped) reads the same bin.
TEST(MeasuredModel, NearestReadsTheBinOfTheTruncatedAngles) {
    rMeasured m(indexTable(), merlChannel::red, merlLookup::nearest);
    std::mt19937 rng(3);
    int wrong = 0, swappedWrong = 0, checked = 0;
    for (int k = 0; k < 20000; ++k) {
        merlWriter::dirPair p = randomPair(rng);
        const coords x = coordsOf(p);
        if (nearBinEdge(x.h) || nearBinEdge(x.d) || nearBinEdge(x.p)) continue;
        ++checked;
        const float want = float(
            merlWriter::bin(std::min(int(x.h), nH - 1), std::min(int(x.d), nD - 1), int(x.p) % nP));
        if (m.fr(p.in, p.out, normal) != want) ++wrong;
        if (m.fr(-p.out, -p.in, normal) != want) ++swappedWrong;
    }
    EXPECT_GT(checked, 19000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(swappedWrong, 0);
}

// Trilinear in the index space: a ramp in the indices comes back exactly inside the table.
// Where some of the eight neighbours are unmeasured the others' weights are renormalised;
// with all eight unmeasured the value is 0, and the luminance mixes the channels so found.
// Across phi_d = 0 bins 179 and 0 are neighbours.
TEST(MeasuredModel, LinearLookupRenormalisesOverMeasuredNeighbours) {
    rMeasured green(indexTable(), merlChannel::green);
    rMeasured blue(indexTable(), merlChannel::blue);
    rMeasured blueNearest(indexTable(), merlChannel::blue, merlLookup::nearest);
    rMeasured luminance(indexTable());
    struct place {
        double h, d, p;  // index coordinates of the pair
        int holes;       // how many of its eight neighbours are unmeasured in blue
    };
    const place places[] = {
        {40.5, 30.5, 0.5, 8},    // a hole's centre
        {41.8, 31.8, 2.2, 1},    // the hole's corner
        {40.2, 30.2, 2.2, 4},    // its side
        {42.3, 30.1, 0.2, 4},    // below phi_d's first centre, mixing bins 179 and 0
        {42.3, 30.1, 179.7, 4},  // and above its last
        {20.3, 60.6, 90.4, 0},   // away from the hole
    };
    for (const place& at : places) {
        const double thetaH = std::pow(at.h / nH, 2) * pi / 2;
        const merlWriter::dirPair p =
            merlWriter::pairAt(thetaH, at.d / nD * pi / 2, at.p / nP * pi, 0.4);
        const coords x = coordsOf(p);
        const axis h = heldAxis(x.h, nH), d = heldAxis(x.d, nD), q = wrappedAxis(x.p, nP);
        double sum = 0, weight = 0, ramped = 0, numbered = 0;
        int holes = 0;
        for (int a = 0; a < 8; ++a) {
            const int ih = a & 4 ? h.i1 : h.i0, id = a & 2 ? d.i1 : d.i0, ip = a & 1 ? q.i1 : q.i0;
            const double w =
                (a & 4 ? h.w1 : 1 - h.w1) * (a & 2 ? d.w1 : 1 - d.w1) * (a & 1 ? q.w1 : 1 - q.w1);
            const double v = double(float(ramp(ih, id, ip)));
            ramped += w * v;
            numbered += w * double(merlWriter::bin(ih, id, ip));
            if (inHole(ih, id, ip)) {
                ++holes;
            } else {
                sum += w * v;
                weight += w;
            }
        }
        const std::string label = "at " + std::to_string(at.h) + ", " + std::to_string(at.d) +
                                  ", " + std::to_string(at.p);
        EXPECT_EQ(holes, at.holes) << label;
        EXPECT_NEAR(green.fr(p.in, p.out, normal), ramped, 1e-5 * ramped) << label;
        const double want = weight > 0 ? sum / weight : 0;
        EXPECT_NEAR(blue.fr(p.in, p.out, normal), want, 1e-5 * want) << label;
        // The luminance of the three channels, each looked up on its own.
        const double lum = 0.2126 * numbered + 0.7152 * ramped + 0.0722 * want;
        EXPECT_NEAR(luminance.fr(p.in, p.out, normal), lum, 1e-5 * lum) << label;
        const bool holeBin = inHole(int(x.h), int(x.d), int(x.p));
        EXPECT_EQ(blueNearest.fr(p.in, p.out, normal) == 0.0f, holeBin) << label;
        // How much of each value was measured: the weight on measured bins; the luminance
        // counts a bin unmeasured in any channel as unmeasured.
        EXPECT_NEAR(blue.measuredShare(p.in, p.out, normal), weight, 1e-6) << label;
        EXPECT_NEAR(luminance.measuredShare(p.in, p.out, normal), weight, 1e-6) << label;
        EXPECT_EQ(green.measuredShare(p.in, p.out, normal), 1.0) << label;
        EXPECT_EQ(blueNearest.measuredShare(p.in, p.out, normal), holeBin ? 0.0 : 1.0) << label;
    }
    // The hole is 3 x 3 x 4 bins of blue alone.
    EXPECT_EQ(blue.unmeasuredBinShare(), 36.0 / merl::binCount);
    EXPECT_EQ(luminance.unmeasuredBinShare(), 36.0 / merl::binCount);
    EXPECT_EQ(green.unmeasuredBinShare(), 0.0);
}

TEST(MeasuredModel, NothingBelowTheSurface) {
    rMeasured m(lambertTable());
    // in toward the light, out the reversed view direction.
    const pVect above(0.6f, 0, 0.8f), below(0.6f, 0, -0.8f);
    const pVect fromAbove(-0.6f, 0, -0.8f), fromBelow(-0.6f, 0, 0.8f);
    EXPECT_EQ(m.fr(below, fromAbove, normal), 0.0f);
    EXPECT_EQ(m.fr(above, fromBelow, normal), 0.0f);
    // A 0 there is no measurement: its share is 0 where every bin of the table is measured.
    EXPECT_EQ(m.measuredShare(below, fromAbove, normal), 0.0);
    EXPECT_EQ(m.measuredShare(above, fromBelow, normal), 0.0);
    EXPECT_EQ(m.measuredShare(above, fromAbove, normal), 1.0);
    // On the horizon, as the views make it from 90 degrees in float, it is still the surface.
    const pVect rim(1, 0, -4.4e-8f);
    EXPECT_NEAR(m.fr(rim, fromAbove, normal), (0.2126 * 0.5 + 0.7152 * 0.6 + 0.0722 * 0.7) / pi,
                1e-6);
}

// The option words read back as the words they came from; any other word is refused.
TEST(MeasuredModel, OptionWords) {
    for (const char* w : {"lum", "r", "g", "b"}) {
        merlChannel c = merlChannel::green;
        EXPECT_TRUE(parseMerlChannel(w, c)) << w;
        EXPECT_STREQ(merlChannelWord(c), w);
    }
    for (const char* w : {"linear", "nearest"}) {
        merlLookup l = merlLookup::linear;
        EXPECT_TRUE(parseMerlLookup(w, l)) << w;
        EXPECT_STREQ(merlLookupWord(l), w);
    }
    merlChannel c = merlChannel::blue;
    merlLookup l = merlLookup::nearest;
    for (const char* w : {"", "R", "red", "lum ", "rgb"}) EXPECT_FALSE(parseMerlChannel(w, c)) << w;
    for (const char* w : {"", "Linear", "trilinear", "near"}) EXPECT_FALSE(parseMerlLookup(w, l));
    EXPECT_EQ(c, merlChannel::blue);
    EXPECT_EQ(l, merlLookup::nearest);
}

// The parameter line: the file's base name and the channel within 28 characters; a long name
// is cut whole characters at a time and marked; the digit keys change nothing.
TEST(MeasuredModel, ParameterLineNamesFileAndChannel) {
    merlTable shortName{"gold-paint.binary", lambertTable()->values};
    merlTable longName{"an-extremely-long-material-name.binary", {}};
    merlTable accents{
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
        "\xc3\xa9\xc3\xa9\xc3\xa9.binary",
        {}};
    longName.values = shortName.values;
    accents.values = shortName.values;
    auto text = [](const merlTable& t, merlChannel c) {
        return std::string(rMeasured(std::make_shared<merlTable>(t), c).paramValues());
    };
    EXPECT_EQ(text(shortName, merlChannel::lum), "gold-paint.binary : lum");
    EXPECT_EQ(text(shortName, merlChannel::blue), "gold-paint.binary : b");
    EXPECT_EQ(text(longName, merlChannel::lum), "an-extremely-long-m... : lum");
    EXPECT_EQ(text(longName, merlChannel::red), "an-extremely-long-mat... : r");
    const std::string cut = text(accents, merlChannel::lum);
    EXPECT_LE(cut.size(), 28u);
    EXPECT_EQ(cut,
              "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9... : lum");

    rMeasured m(lambertTable());
    EXPECT_EQ(m.nbParam(), 0);
    const pVect in(0.6f, 0, 0.8f), out(0.3f, 0.1f, -0.9f);
    const float before = m.fr(in, out, normal);
    for (int i = 0; i <= 4; ++i) {
        m.changeParam(i, 0.5f);
        m.resetParam(i);
    }
    EXPECT_EQ(m.fr(in, out, normal), before);
}

}  // namespace
