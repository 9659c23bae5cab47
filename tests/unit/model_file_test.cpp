// Models read from text files: the example files against the built-in models and against the
// formulas worked out here in long double, the variables of the direction pair, what the model
// does below the surface and with bad values, its parameters, threads, and the bad files.

#include "brdf/model_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/albedo.h"
#include "analysis/health.h"
#include "brdf/cook_torrance.h"
#include "brdf/models/ggx.h"
#include "math/number_text.h"
#include "support/comma_locale.h"
#include "support/fifo_file.h"

namespace {

using real = long double;
constexpr real piL = 3.141592653589793238462643383279502884L;

std::string exampleText(const std::string& name) {
    std::ifstream in(std::string(LOBESCOPE_MODELS_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<fileModel> compiled(const std::string& text) {
    const modelFileLoad load = compileModelText(text, "test.lbm");
    EXPECT_TRUE(load) << load.error;
    return makeFileModel(load);
}

std::unique_ptr<fileModel> example(const std::string& name) {
    const modelFileLoad load = loadModelFile(std::string(LOBESCOPE_MODELS_DIR) + "/" + name);
    EXPECT_TRUE(load) << load.error;
    return makeFileModel(load);
}

void setParam(brdf& model, const std::string& name, float v) {
    const modelParams& decl = *model.params();
    const std::vector<std::size_t> named = decl.indicesOf(name);
    ASSERT_FALSE(named.empty()) << name;
    for (const std::size_t i : named) decl.params[i].set(model, v);
}

// A unit direction at polar angle theta and azimuth phi (degrees), formed in double and rounded.
pVect direction(double thetaDeg, double phiDeg) {
    const double t = thetaDeg * M_PI / 180, p = phiDeg * M_PI / 180;
    return pVect(static_cast<float>(std::cos(p) * std::sin(t)),
                 static_cast<float>(std::sin(p) * std::sin(t)), static_cast<float>(std::cos(t)));
}

// The directions check pairs: polar angles 0, 5, ..., 85, 89, 89.9, 89.99, 90 at azimuths 0,
// 15, ..., 345, one direction at the pole.
std::vector<pVect> checkDirections() {
    std::vector<double> thetas;
    for (int t = 0; t <= 85; t += 5) thetas.push_back(t);
    for (double t : {89.0, 89.9, 89.99, 90.0}) thetas.push_back(t);
    std::vector<pVect> d;
    for (double t : thetas) {
        for (int p = 0; p < 360; p += 15) {
            d.push_back(direction(t, p));
            if (t == 0) break;
        }
    }
    return d;
}

const pVect normal(0, 0, 1);

// fr as the views call it: the light L, the viewer's direction V, the model given -V.
float frOf(brdf& m, const pVect& L, const pVect& V) {
    const pVect out(-V.x, -V.y, -V.z);
    return m.fr(L, out, normal);
}

// The largest relative difference of two models over every pair of check directions above the
// surface, relative to the larger value or a millionth of the peak where both are tiny. The
// polar angle 90 leaves z = 6e-17, the horizon but for double rounding: there the half vector of
// a float model is rounding noise (Cook-Torrance's reaches 1e28 1/sr at grazing back-scatter),
// so those pairs are left out; 89.99 degrees is in.
double largestDifference(brdf& a, real (*reference)(const pVect&, const pVect&, brdf&), brdf& b,
                         double maxThetaDeg = 89.99) {
    const float minCos = static_cast<float>(std::cos(maxThetaDeg * M_PI / 180) * (1 - 1e-6));
    const std::vector<pVect> dirs = checkDirections();
    std::vector<std::pair<real, real>> values;
    real peak = 0;
    for (const pVect& L : dirs) {
        for (const pVect& V : dirs) {
            if (!(L.z >= minCos && V.z >= minCos)) continue;
            const real x = frOf(a, L, V);
            const real y = reference ? reference(L, V, b) : real(frOf(b, L, V));
            values.emplace_back(x, y);
            peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
        }
    }
    double largest = 0;
    for (const auto& [x, y] : values) {
        const real scale = std::max({std::fabs(x), std::fabs(y), peak * 1e-6L});
        largest = std::max(largest, double(std::fabs(x - y) / scale));
    }
    return largest;
}

// ---- the example files ----

// Over every pair of check directions up to 89 degrees from the normal the file and the float
// model agree to 1e-4 of the value (or of a millionth of the peak where both are tiny). Nearer
// the horizon the float model leaves its own formula: at back-scatter between 89.9 and 89.99
// degrees its float cosines and half vector put it 4.5 % from the formula in double, which the
// file evaluates; and for m below about 0.05 the float N.H's steps of 2^-24 step D by 2^-23 / m^2
// of itself, more than 1e-4.
TEST(ModelFileExamples, CookTorranceIsTheViewersModel) {
    struct state {
        float Kd, Fo, m;
    };
    for (const state& s : {state{0.6f, 0.04f, 0.09f}, state{0.2f, 0.5f, 0.3f},
                           state{1e-6f, 0.9f, 0.06f}, state{1, 0, 1}}) {
        std::unique_ptr<fileModel> file = example("cook-torrance.lbm");
        rCook builtIn;
        for (brdf* m : {static_cast<brdf*>(file.get()), static_cast<brdf*>(&builtIn)}) {
            setParam(*m, "Kd", s.Kd);
            setParam(*m, "Fo", s.Fo);
            setParam(*m, "m", s.m);
        }
        EXPECT_LE(largestDifference(*file, nullptr, builtIn, 89), 1e-4)
            << "Kd " << s.Kd << " Fo " << s.Fo << " m " << s.m;
    }
}

// GGX with height-correlated Smith masking, from the formula in long double.
real ggxReference(const pVect& Lf, const pVect& Vf, brdf& m) {
    const modelParams& d = *m.params();
    const real Kd = d.params[0].get(m), F0 = d.params[1].get(m), a = d.params[2].get(m);
    const real L[3] = {Lf.x, Lf.y, Lf.z}, V[3] = {Vf.x, Vf.y, Vf.z};
    real H[3] = {L[0] + V[0], L[1] + V[1], L[2] + V[2]};
    const real len = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
    for (real& h : H) h /= len;
    const real cosH = H[2], cosD = L[0] * H[0] + L[1] * H[1] + L[2] * H[2];
    const real a2 = a * a;
    const real sin2H = H[0] * H[0] + H[1] * H[1];
    const real D = a2 / (piL * std::pow(a2 * cosH * cosH + sin2H, 2));
    auto lambda = [a2](const real* w) {
        const real tan2 = (w[0] * w[0] + w[1] * w[1]) / (w[2] * w[2]);
        return (-1 + std::sqrt(1 + a2 * tan2)) / 2;
    };
    const real G2 = 1 / (1 + lambda(L) + lambda(V));
    const real F = F0 + (1 - F0) * std::pow(1 - cosD, 5);
    return Kd / piL + F * D * G2 / (4 * L[2] * V[2]);
}

TEST(ModelFileExamples, GgxIsItsFormula) {
    struct state {
        float Kd, F0, alpha;
    };
    for (const state& s : {state{0.6f, 0.04f, 0.1f}, state{0.6f, 0.04f, 0.001f}, state{0, 1, 1},
                           state{1, 0, 0.3f}}) {
        std::unique_ptr<fileModel> file = example("ggx.lbm");
        setParam(*file, "Kd", s.Kd);
        setParam(*file, "F0", s.F0);
        setParam(*file, "alpha", s.alpha);
        // The file works in double from the float directions, the reference in long double from
        // the same floats: they differ by the float rounding of the result.
        EXPECT_LE(largestDifference(*file, ggxReference, *file), 2e-7) << "alpha " << s.alpha;
    }
}

// The file and the built-in model both work in double from the float directions, in forms
// that keep a sharp lobe's digits, each rounded to float once at the end. The built-in takes
// cos_d as |l + v| / 2 (the same from either side, for exact reciprocity) where the file takes
// l.h: equal for unit vectors, but the float directions are unit only to rounding, and toward
// opposite grazing pairs (l + v small) Schlick's (1 - cos_d)^5 magnifies that rounding: a few
// 1e-6 up to 89 degrees, about 1e-4 at 89.99.
TEST(ModelFileExamples, GgxIsTheBuiltInGgx) {
    struct state {
        float Kd, F0, alpha;
    };
    for (const state& s : {state{0.6f, 0.04f, 0.1f}, state{0.6f, 0.04f, 0.001f}, state{0, 1, 1},
                           state{1, 0, 0.3f}}) {
        std::unique_ptr<fileModel> file = example("ggx.lbm");
        rGGX builtIn;
        for (brdf* m : {static_cast<brdf*>(file.get()), static_cast<brdf*>(&builtIn)}) {
            setParam(*m, "Kd", s.Kd);
            setParam(*m, "F0", s.F0);
            setParam(*m, "alpha", s.alpha);
        }
        EXPECT_LE(largestDifference(*file, nullptr, builtIn, 89), 1e-5) << "alpha " << s.alpha;
        EXPECT_LE(largestDifference(*file, nullptr, builtIn), 2e-4) << "alpha " << s.alpha;
    }
}

// Random pairs (the generator's own seed) with both polar angles up to 89 degrees and azimuths
// anywhere on the circle, so that every quadrant of h and both sides of the plane of incidence
// are taken; the roughnesses unequal either way round, one of them sharp, and equal.
TEST(ModelFileExamples, GgxAnisotropicIsTheBuiltInGgx) {
    struct state {
        float Kd, F0, alphaU, alphaV;
    };
    std::mt19937 rng(28);
    std::uniform_real_distribution<double> cosTheta(std::cos(89 * M_PI / 180), 1), phi(0, 360);
    for (const state& s :
         {state{0.6f, 0.04f, 0.1f, 0.3f}, state{0.2f, 0.5f, 0.5f, 0.05f}, state{0, 1, 0.001f, 0.2f},
          state{1, 0, 1, 0.02f}, state{0.6f, 0.04f, 0.25f, 0.25f}}) {
        std::unique_ptr<fileModel> file = example("ggx-anisotropic.lbm");
        ASSERT_TRUE(file);
        EXPECT_FALSE(file->isotropic());
        rGGX builtIn;
        for (brdf* m : {static_cast<brdf*>(file.get()), static_cast<brdf*>(&builtIn)}) {
            setParam(*m, "Kd", s.Kd);
            setParam(*m, "F0", s.F0);
            setParam(*m, "alpha_u", s.alphaU);
            setParam(*m, "alpha_v", s.alphaV);
        }
        double largest = 0;
        for (int k = 0; k < 20000; ++k) {
            const pVect L = direction(std::acos(cosTheta(rng)) * 180 / M_PI, phi(rng));
            const pVect V = direction(std::acos(cosTheta(rng)) * 180 / M_PI, phi(rng));
            const double a = frOf(*file, L, V), b = frOf(builtIn, L, V);
            largest = std::max(largest, std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)));
        }
        EXPECT_LE(largest, 1e-5) << "alpha_u " << s.alphaU << " alpha_v " << s.alphaV;
    }
}

// The isotropic line: isotropic() follows it, and the claim is what check tests.
TEST(ModelFileDeclarations, IsotropicSaysWhatIsotropicAnswers) {
    EXPECT_FALSE(compiled("fr = cos_l / pi")->isotropic());
    EXPECT_TRUE(compiled("isotropic\nfr = cos_l / pi")->isotropic());
    EXPECT_TRUE(
        compiled("# a comment\n  isotropic\t\nparam k 1 0 2 1\nfr = k * cos_l")->isotropic());
    struct refused {
        const char* text;
        const char* error;
    };
    for (const refused& r :
         {refused{"isotropic yes\nfr = 1",
                  "m.lbm:1:11: 'yes': the isotropic line takes nothing after the word isotropic"},
          refused{"isotropic\nfr = 1\nisotropic",
                  "m.lbm:3:1: a second isotropic line (the first is on line 1)"}}) {
        const modelFileLoad load = compileModelText(r.text, "m.lbm");
        EXPECT_FALSE(load);
        EXPECT_EQ(load.error, r.error);
    }
}

// colour marks reflectances declared above it; the shipped examples mark theirs.
TEST(ModelFileDeclarations, ColourMarksParametersDeclaredAbove) {
    const std::unique_ptr<fileModel> m = compiled(
        "param Kd 0.5 0 1 0.01\nparam a 0.1 0 1 0.01\nparam Ks 0.1 0 1 0.01\n"
        "colour Kd\tKs\nfr = (Kd + Ks * a) / pi");
    std::vector<bool> colour;
    for (const paramDecl& p : m->params()->params) colour.push_back(p.colour);
    EXPECT_EQ(colour, (std::vector<bool>{true, false, true}));
    struct refused {
        const char* text;
        const char* error;
    };
    for (const refused& r :
         {refused{"colour Kd\nparam Kd 0.5 0 1 0.01\nfr = Kd",
                  "m.lbm:1:8: 'Kd': colour names parameters declared on the lines above it"},
          refused{"param Kd 0.5 0 1 0.01\ncolour Kd Kd\nfr = Kd",
                  "m.lbm:2:11: Kd is already declared colour"},
          refused{"colour\nfr = 1",
                  "m.lbm:1:7: expected colour NAME [NAME ...], parameters "
                  "declared above"}}) {
        const modelFileLoad load = compileModelText(r.text, "m.lbm");
        EXPECT_FALSE(load);
        EXPECT_EQ(load.error, r.error);
    }
    const modelFileLoad ggx = loadModelFile(std::string(LOBESCOPE_MODELS_DIR) + "/ggx.lbm");
    ASSERT_TRUE(ggx) << ggx.error;
    const std::unique_ptr<fileModel> g(makeFileModel(ggx));
    for (const paramDecl& p : g->params()->params) EXPECT_EQ(p.colour, p.name != "alpha") << p.name;
}

// Every shipped example but the anisotropic GGX declares isotropic, and each keeps its word
// under check's two tests at its defaults and at a sharp or wide setting.
TEST(ModelFileExamples, TheIsotropicExamplesDeclareItTruthfully) {
    struct example_ {
        const char* file;
        const char* param;
        float value;
    };
    for (const example_& e :
         {example_{"cook-torrance.lbm", "m", 0.09f}, example_{"cook-torrance.lbm", "m", 0.5f},
          example_{"ggx.lbm", "alpha", 0.1f}, example_{"ggx.lbm", "alpha", 0.02f},
          example_{"minnaert.lbm", "k", 0.7f}, example_{"retro.lbm", "sigma", 0.15f}}) {
        std::unique_ptr<fileModel> m = example(e.file);
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->isotropic()) << e.file;
        setParam(*m, e.param, e.value);
        const isotropyFigure f = isotropyError(*m);
        EXPECT_FALSE(f.fails()) << e.file << " " << e.param << " " << e.value << ": mirror "
                                << f.mirror.largest << ", rotation " << f.rotation.largest;
    }
    EXPECT_FALSE(example("ggx-anisotropic.lbm")->isotropic());
}

real minnaertReference(const pVect& L, const pVect& V, brdf& m) {
    const real rho = m.params()->params[0].get(m), k = m.params()->params[1].get(m);
    return rho * (k + 1) / (2 * piL) * std::pow(real(L.z) * real(V.z), k - 1);
}

TEST(ModelFileExamples, MinnaertIsItsFormulaAndItsAlbedoIsRhoCosToTheKMinusOne) {
    std::unique_ptr<fileModel> file = example("minnaert.lbm");
    EXPECT_LE(largestDifference(*file, minnaertReference, *file), 2e-7);
    // rho(theta_i) = rho cos(theta_i)^(k - 1): the integral of cos_v^(k - 1) cos_v over the
    // hemisphere is 2 pi / (k + 1). Several threads evaluate the one model at once.
    setParam(*file, "k", 1.5f);
    for (const albedoSample& s : albedoTable(*file, 0, 80, 10, 4)) {
        const double want = 0.8 * std::pow(std::cos(s.thetaDeg * M_PI / 180), 0.5);
        EXPECT_NEAR(s.rho, want, 1e-4 * want) << s.thetaDeg;
    }
}

TEST(ModelFileExamples, RetroReflectionPeaksTowardTheLight) {
    std::unique_ptr<fileModel> file = example("retro.lbm");
    const double Kd = 0.3, Kr = 0.5, sigma = 0.15;
    struct pair {
        pVect L, V;
        double want;
    };
    const double gauss = std::exp(-std::pow(10 * M_PI / 180 / sigma, 2));
    for (const pair& p :
         {pair{direction(40, 30), direction(40, 30), Kd / M_PI + Kr / (M_PI * sigma * sigma)},
          pair{direction(40, 30), direction(50, 30),
               Kd / M_PI + Kr / (M_PI * sigma * sigma) * gauss},
          pair{direction(40, 0), direction(40, 180), Kd / M_PI + 0.0}}) {
        EXPECT_NEAR(frOf(*file, p.L, p.V), p.want, 2e-6 * p.want);
    }
}

// ---- the variables of the direction pair ----

TEST(ModelFileVariables, EachIsTheDirectionPairsOwn) {
    const pVect L = direction(40, 30), V = direction(60, 200);
    const real l[3] = {L.x, L.y, L.z}, v[3] = {V.x, V.y, V.z};
    real h[3] = {l[0] + v[0], l[1] + v[1], l[2] + v[2]};
    const real hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    for (real& c : h) c /= hl;
    // The difference angles: l turned by -phi_h about z and by -theta_h about y, which brings h
    // to the normal; its polar angle and azimuth there, phi_d folded into [0, pi).
    const real thetaH = std::acos(h[2]), phiH = std::atan2(h[1], h[0]);
    const real x1 = std::cos(phiH) * l[0] + std::sin(phiH) * l[1];
    const real y1 = -std::sin(phiH) * l[0] + std::cos(phiH) * l[1];
    const real x2 = std::cos(thetaH) * x1 - std::sin(thetaH) * l[2];
    const real z2 = std::sin(thetaH) * x1 + std::cos(thetaH) * l[2];
    real phiD = std::atan2(y1, x2);
    if (phiD < 0) phiD += piL;
    struct variable {
        const char* name;
        real value;
    };
    const real cosD = l[0] * h[0] + l[1] * h[1] + l[2] * h[2];
    const variable table[] = {
        {"cos_l", l[2]},
        {"cos_v", v[2]},
        {"cos_h", h[2]},
        {"cos_d", cosD},
        {"tan_l", std::tan(std::acos(l[2]))},
        {"tan_v", std::tan(std::acos(v[2]))},
        {"theta_l", std::acos(l[2])},
        {"theta_v", std::acos(v[2])},
        {"phi_l", std::atan2(l[1], l[0])},
        {"phi_v", std::atan2(v[1], v[0])},
        {"theta_h", thetaH},
        {"theta_d", std::acos(z2)},
        {"phi_d", phiD},
        {"lx", l[0]},
        {"ly", l[1]},
        {"lz", l[2]},
        {"vx", v[0]},
        {"vy", v[1]},
        {"vz", v[2]},
        {"hx", h[0]},
        {"hy", h[1]},
        {"hz", h[2]},
        {"pi", piL},
    };
    for (const variable& t : table) {
        // 4 + x keeps every value positive; the float result carries 2.4e-7 of 4 + x.
        std::unique_ptr<fileModel> m = compiled(std::string("fr = 4 + ") + t.name);
        ASSERT_TRUE(m);
        EXPECT_NEAR(frOf(*m, L, V), double(4 + t.value), 1e-6) << t.name;
    }
}

TEST(ModelFileVariables, AddedFunctionsAndOperators) {
    const pVect L = direction(30, 0), V = direction(30, 180);
    struct row {
        const char* expression;
        double want;
    };
    for (const row& r :
         {row{"pow(2, 10)", 1024}, row{"clamp(5, 0, 1)", 1}, row{"clamp(-5, 0, 1)", 0},
          row{"mix(2, 4, 0.25)", 2.5}, row{"fresnel(0.04, 1)", 0.04}, row{"fresnel(0.04, 0)", 1},
          row{"fresnel(0.5, 0.5)", 0.5 + 0.5 / 32}, row{"2^3^2", 512}, row{"log(exp(2))", 2},
          row{"atan2(1, 1) * 4 / pi", 1}, row{"cos_l > 0.5 && 1 < 2 ? 3 : 4", 3},
          row{"(1 == 1) + (2 != 2)", 1}}) {
        std::unique_ptr<fileModel> m = compiled(std::string("fr = ") + r.expression);
        ASSERT_TRUE(m) << r.expression;
        EXPECT_NEAR(frOf(*m, L, V), r.want, 1e-6 * r.want + 1e-7) << r.expression;
    }
}

TEST(ModelFileVariables, LetsAreEvaluatedInOrder) {
    std::unique_ptr<fileModel> m = compiled(
        "param a 2 0 10 1\nlet b = a * 3\nlet c = b + a\n# c = 8\nlet b2 = c^2\nfr = b2 - c");
    EXPECT_FLOAT_EQ(frOf(*m, direction(10, 0), direction(20, 90)), 56);
}

// ---- below the surface, bad values, threads ----

TEST(ModelFileValues, ZeroBelowTheSurfaceAndBadValuesCountedAsZero) {
    std::unique_ptr<fileModel> m = compiled("fr = 1 / (cos_l - 0.5)");
    const pVect up = direction(10, 0), low = direction(80, 0);
    // Below the surface the formula is not evaluated: 0, nothing counted.
    EXPECT_EQ(frOf(*m, pVect(0.6f, 0, -0.8f), up), 0);
    EXPECT_EQ(frOf(*m, up, pVect(0.6f, 0, -0.8f)), 0);
    EXPECT_EQ(frOf(*m, pVect(1, 0, 0), up), 0);  // on the horizon
    EXPECT_EQ(m->badValues(), 0);
    EXPECT_GT(frOf(*m, up, up), 0);
    EXPECT_EQ(frOf(*m, low, up), 0);               // negative
    EXPECT_EQ(frOf(*m, direction(60, 0), up), 0);  // 1 / (0.5 - 0.5) or its float neighbour
    EXPECT_EQ(m->badValues(), 2);
    std::unique_ptr<fileModel> nan = compiled("fr = sqrt(cos_l - 2)");
    EXPECT_EQ(frOf(*nan, up, up), 0);
    std::unique_ptr<fileModel> huge = compiled("fr = 1e300");
    EXPECT_EQ(frOf(*huge, up, up), 0);  // beyond a float
    EXPECT_EQ(nan->badValues() + huge->badValues(), 2);
    // A clone has the values and counts into the same count.
    std::unique_ptr<brdf> copy = m->clone();
    EXPECT_EQ(frOf(*copy, low, up), 0);
    EXPECT_EQ(m->badValues(), 3);
    m->resetBadValues();
    EXPECT_EQ(m->badValues(), 0);
}

TEST(ModelFileValues, ManyThreadsAtOnceGiveTheValuesOfOne) {
    std::unique_ptr<fileModel> m = example("ggx.lbm");
    setParam(*m, "alpha", 0.3f);
    const std::vector<pVect> dirs = checkDirections();
    std::vector<float> serial;
    for (const pVect& L : dirs)
        for (const pVect& V : dirs) serial.push_back(frOf(*m, L, V));
    std::vector<std::vector<float>> parallel(8);
    std::vector<std::thread> threads;
    for (std::vector<float>& out : parallel) {
        threads.emplace_back([&] {
            for (const pVect& L : dirs)
                for (const pVect& V : dirs) out.push_back(frOf(*m, L, V));
        });
    }
    for (std::thread& t : threads) t.join();
    for (const std::vector<float>& out : parallel) EXPECT_EQ(out, serial);
    std::unique_ptr<brdf> copy = m->clone();
    EXPECT_EQ(frOf(*copy, dirs[40], dirs[100]), serial[40 * dirs.size() + 100]);
}

// Workers that live on while model after model is made, evaluated on them and destroyed (the
// Python module's pool, the viewer's frame workers) hold parsers only for the models still
// alive: at most one each, of the model they last met, rather than one per model ever made.
TEST(ModelFileValues, WorkersDropTheParsersOfModelsThatAreGone) {
    constexpr int workers = 4, rounds = 60;
    std::mutex lock;
    std::condition_variable changed;
    fileModel* current = nullptr;
    int round = 0, done = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int seen = 0; seen < rounds; ++seen) {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return round > seen; });
                fileModel* m = current;
                held.unlock();
                const float v = frOf(*m, direction(20, 0), direction(30, 180));
                EXPECT_FLOAT_EQ(v, 0.25f + static_cast<float>(seen));
                held.lock();
                ++done;
                changed.notify_all();
            }
        });
    }
    const long before = fileModelEvaluators();
    long most = 0;
    for (int k = 0; k < rounds; ++k) {
        // k: the round, so that a worker reading a parser of an earlier model would see it.
        std::unique_ptr<fileModel> m = compiled("param k 0 0 100 1\nfr = k + 0.25");
        m->setValue(0, static_cast<float>(k));
        // This thread evaluates first: the model's own parser is this thread's, and every
        // worker makes one of its own.
        EXPECT_FLOAT_EQ(frOf(*m, direction(20, 0), direction(30, 180)), 0.25f + k);
        {
            std::unique_lock<std::mutex> held(lock);
            current = m.get();
            done = 0;
            ++round;
            changed.notify_all();
            changed.wait(held, [&] { return done == workers; });
        }
        m.reset();
        most = std::max(most, fileModelEvaluators() - before);
    }
    for (std::thread& t : threads) t.join();
    EXPECT_LE(most, workers) << "parsers kept for models that are gone";
    EXPECT_EQ(fileModelEvaluators(), before) << "the workers' parsers go with the workers";
}

// ---- parameters ----

TEST(ModelFileParams, TheDeclarationIsTheFilesAndTheKeysFollowIt) {
    std::unique_ptr<fileModel> m = compiled(
        "name  My model\nparam Kd 0.6 0 1 0.01 diffuse reflectance\n"
        "param alpha 0.1 0.001 1 0.005   roughness, unitless  \nfr = Kd + alpha");
    const modelParams& d = *m->params();
    EXPECT_EQ(d.label, "My model");
    ASSERT_EQ(d.params.size(), 2u);
    EXPECT_EQ(d.params[1].name, "alpha");
    EXPECT_EQ(d.params[1].description, "roughness, unitless");
    EXPECT_FLOAT_EQ(d.params[1].start, 0.1f);
    EXPECT_EQ(paramRangeText(d, 1), "[0.001, 1]");
    EXPECT_STREQ(m->paramValues(), "My model : Kd=0.60   alpha=0.100");
    m->changeParam(2, 0.01f);  // one key press: one declared step
    EXPECT_FLOAT_EQ(m->value(1), 0.105f);
    m->changeParam(1, 0.01f * 100);  // far past the top: held at 1
    EXPECT_FLOAT_EQ(m->value(0), 1);
    EXPECT_FLOAT_EQ(frOf(*m, direction(10, 0), direction(10, 180)), 1.105f);
    // Without a name line the label is the file's base name.
    const modelFileLoad load = compileModelText("fr = 1", "dir/shiny.lbm");
    EXPECT_EQ(load.program ? makeFileModel(load)->params()->label : "", "shiny");
}

TEST(ModelFileParams, AReloadKeepsTheValuesOfNamesStillDeclaredInsideTheirNewRange) {
    std::unique_ptr<fileModel> old =
        compiled("param a 0.5 0 1 0.01\nparam b 0.5 0 1 0.01\nparam c 0.5 0 1 0.01\nfr = a");
    old->setValue(0, 0.7f);
    old->setValue(1, 0.9f);
    old->setValue(2, 0.2f);
    const modelFileLoad next = compileModelText(
        "param b 0.1 0 0.5 0.01\nparam a 0.3 0 1 0.01\nparam d 0.4 0 1 0.01\nfr = a + b", "t.lbm");
    std::unique_ptr<fileModel> m = reloadedModel(next, *old);
    EXPECT_FLOAT_EQ(m->value(0), 0.5f);  // b: 0.9 held at its new top
    EXPECT_FLOAT_EQ(m->value(1), 0.7f);  // a kept
    EXPECT_FLOAT_EQ(m->value(2), 0.4f);  // d: new, its start
}

// ---- numbers ----

// A param line's numbers are read as --param reads them (readFloat): the float nearest the
// decimal, rounded once. 1 + 2^-24 + 5e-24 lies just above the midpoint of the floats 1 and
// 1 + 2^-23, and its nearest double is that midpoint, which a float conversion then rounds down
// to even: read through a double it would be 1, another float than --param gives.
TEST(ModelFileNumbers, ParamsReadToTheFloatTheCommandLineReads) {
    const char* const halfway = "1.00000005960464477539063";
    ASSERT_EQ(static_cast<float>(std::strtod(halfway, nullptr)), 1.0f)
        << "not a double-rounding case";
    for (const char* text : {halfway, "0.1", "+0.5", "-0", "1e-50", "0.30000001192092896"}) {
        float want = 7;
        ASSERT_TRUE(readFloat(text, want)) << text;
        std::unique_ptr<fileModel> m =
            compiled(std::string("param k ") + text + " -2 2 0.01\nfr = k");
        ASSERT_TRUE(m) << text;
        const float start = m->params()->params[0].start;
        EXPECT_EQ(std::memcmp(&start, &want, sizeof want), 0) << text << ": " << start;
    }
    EXPECT_EQ(compiled(std::string("param k ") + halfway + " -2 2 0.01\nfr = k")->value(0),
              std::nextafter(1.0f, 2.0f));
    // Hexadecimal and words are refused as --param refuses them.
    for (const char* text : {"0x1", "0X10", "0x1p-1", "1,5", "inf", "nan"}) {
        const modelFileLoad load =
            compileModelText(std::string("param k ") + text + " -2 2 0.01\nfr = k", "m.lbm");
        EXPECT_FALSE(load) << text;
        EXPECT_NE(load.error.find("is not a finite number"), std::string::npos) << load.error;
    }
}

// Inside an expression too a number is a decimal, read to the double readDouble gives: muparser's
// own reader would take 0x10 as 0 followed by an unknown name x10, and 1e309 as an unknown name.
TEST(ModelFileNumbers, ExpressionsReadDecimalsAndRefuseHexadecimal) {
    struct good {
        const char* text;
        float value;
    };
    for (const good& g : {good{".5 + 5. + 2E+3 + 25e-1", 2008}, good{"1 + 1e-400", 1},
                          good{"1.5e1 - 0.000125E4", 13.75f}, good{"0007.25", 7.25f}}) {
        std::unique_ptr<fileModel> m = compiled(std::string("fr = ") + g.text);
        ASSERT_TRUE(m) << g.text;
        EXPECT_EQ(frOf(*m, direction(10, 0), direction(20, 180)), g.value) << g.text;
    }
    struct bad {
        const char* text;
        const char* message;
    };
    for (const bad& b :
         {bad{"fr = 0x10",
              "m.lbm:1:6: the hexadecimal number '0x10': a model file writes its "
              "numbers in decimal"},
          bad{"let a = 2 * 0X1F\nfr = a", "m.lbm:1:13: the hexadecimal number '0X1F'"},
          bad{"fr = 1 + 0x1p-1", "m.lbm:1:10: the hexadecimal number '0x1p-1'"}}) {
        const modelFileLoad load = compileModelText(b.text, "m.lbm");
        EXPECT_EQ(load.error.compare(0, std::strlen(b.message), b.message), 0) << load.error;
    }
}

// A tab is a blank; any other control character is named as an escape at its column rather
// than passed as a blank (muparser skips them) or printed raw.
TEST(ModelFileNumbers, ControlCharactersAreRefusedByTheirEscape) {
    std::unique_ptr<fileModel> tabs = compiled("param\tk\t1\t0\t2\t1\nfr =\t1\t+\tk");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(frOf(*tabs, direction(10, 0), direction(20, 180)), 2);
    struct row {
        std::string text, message;
    };
    const row table[] = {
        {"fr = 1\x01+ 2", "m.lbm:1:7: the control character '\\x01'"},
        {"fr = 1 +\x7f"
         "2",
         "m.lbm:1:9: the control character '\\x7f'"},
        {"let a = 1\x0b\nfr = a", "m.lbm:1:10: the control character '\\x0b'"},
        {"fr = 1\n\x0c", "m.lbm:2:1: the control character '\\x0c'"},
        {"param k 1 0 2 1 a gain\x1b[2J\nfr = k", "m.lbm:1:23: the control character '\\x1b'"},
        {std::string("fr = 1 ") + '\0' + "+ 2", "m.lbm:1:8: the control character '\\x00'"},
    };
    for (const row& r : table) {
        const modelFileLoad load = compileModelText(r.text, "m.lbm");
        EXPECT_EQ(load.error.compare(0, r.message.size(), r.message), 0) << load.error;
    }
}

// Under a locale whose decimal separator is a comma, a file reads, evaluates and reports its
// numbers with the point, as in any other locale.
TEST(ModelFileNumbers, TheDecimalPointWhateverTheLocale) {
    const scopedCommaLocale comma;
    if (!comma.inForce) GTEST_SKIP() << "no locale with a decimal comma (localedef failed)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale is in force";
    const modelFileLoad load = compileModelText(
        "param k 0.25 0.125 0.75 0.05 a gain\nlet a = 0.5 * k\nfr = a + 1.5", "comma.lbm");
    ASSERT_TRUE(load) << load.error;
    std::unique_ptr<fileModel> m = makeFileModel(load);
    const paramDecl& k = m->params()->params[0];
    const paramInterval box = paramBox(*m->params(), 0);
    EXPECT_EQ(k.start, 0.25f);
    EXPECT_EQ(box.lowest, 0.125f);
    EXPECT_EQ(box.highest, 0.75f);
    EXPECT_EQ(k.keyStep, 0.05f);
    EXPECT_EQ(frOf(*m, direction(10, 0), direction(20, 180)), 1.625f);
    const modelFileLoad bad = compileModelText("param k 0.5 0.75 0.25 0.01\nfr = k", "m.lbm");
    EXPECT_NE(bad.error.find("LOWEST 0.75 is above HIGHEST 0.25"), std::string::npos) << bad.error;
}

// ---- bad files ----

TEST(ModelFileErrors, EachNamesTheLineAndColumn) {
    struct row {
        const char* text;
        const char* where;  // "LINE:COLUMN"
        const char* words;
    };
    const row table[] = {
        {"fr = (1 + 2", "1:12", "missing parenthesis"},
        {"fr = 1 +", "1:9", "unexpected end"},
        {"fr = 2 * * 3", "1:10", "unexpected operator"},
        {"\n\nfr = cos_x", "3:6", "unknown variable 'cos_x'"},
        {"let a = system(1)\nfr = a", "1:9", "unknown function 'system'"},
        {"fr = _pi", "1:6", "unknown variable '_pi'"},
        {"fr = sin(1, 2)", "1:14", "too many arguments for 'sin'"},
        {"param Kd 0.5 0 1 0.01\nfr = Kd = 5", "2:9", "'='"},
        {"param Kd 0.5 0 1 0.01\nfr = (Kd = 5)", "2:10", "'='"},
        {"fr = 1, 2", "1:7", "','"},
        {"fr = \"text\"", "1:6", "no quoted text"},
        {"param Kd 2 0 1 0.01\nfr = Kd", "1:10", "START 2 lies outside its range [0, 1]"},
        {"param Kd 0.5 1 0 0.01\nfr = Kd", "1:14", "LOWEST 1 is above HIGHEST 0"},
        {"param Kd 0.5 0 1 0\nfr = Kd", "1:18", "STEP must be above 0"},
        {"param Kd 0.5 0 x 0.01\nfr = Kd", "1:16", "HIGHEST of Kd: 'x' is not a finite number"},
        {"param Kd 0.5 0 1\nfr = Kd", "1:17", "STEP of Kd: missing"},
        {"param Kd 0.5 0 1 0.01\nparam Kd 0.5 0 1 0.01\nfr = Kd", "2:7", "declared twice"},
        {"param Kd 0.5 0 1 0.01\nlet Kd = 1\nfr = Kd", "2:5", "declared twice"},
        {"param cos_h 0.5 0 1 0.01\nfr = 1", "1:7", "hide the predefined variable"},
        {"let pi = 3\nfr = pi", "1:5", "the constant pi"},
        {"let exp = 3\nfr = 1", "1:5", "the function exp"},
        {"param 2x 0.5 0 1 0.01\nfr = 1", "1:7", "not a name"},
        {"name a\nname b\nfr = 1", "2:1", "a second name line"},
        {"fr = 1\nfr = 2", "2:1", "a second fr line"},
        {"fr = 1\nlet a = 2", "2:1", "after the fr line"},
        {"fr =", "1:5", "an empty expression"},
        {"let = 3\nfr = 1", "1:5", "expected let NAME"},
        {"fr 1", "1:4", "expected fr ="},
        {"brdf = 1", "1:1", "expected a line of name, isotropic, param, colour, let or fr"},
        {"# only a comment\nparam Kd 0.5 0 1 0.01\n", "2:1", "no 'fr = EXPRESSION' line"},
        {"fr = 1 \xC3(", "1:8", "not UTF-8 text: the byte '\\xc3'"},
        // What muparser's tokens would misname (an operator the language lacks, a number it
        // cannot hold) is said in the file's terms, at its own column.
        {"fr = (cos_l, 2)", "1:12", "',' outside a function's arguments"},
        {"fr = max(1, (2, 3))", "1:15", "',' outside a function's arguments"},
        {"fr = 5 % 2", "1:8", "'%' is not an operator of a model file (there is no remainder"},
        {"fr = !cos_l", "1:6", "'!' is not an operator of a model file (there is no 'not'"},
        {"fr = 1 ; 2", "1:8", "';' is not an operator of a model file"},
        {"fr = 1 & 2", "1:8", "'&' is not an operator of a model file (&& is the logical one"},
        {"fr = 1 | 2", "1:8", "'|' is not an operator"},
        {"fr = 1 @ 2", "1:8", "'@' is not an operator"},
        {"fr = 1 # c", "1:8", "'#' after an expression: a comment is a line of its own"},
        {"fr = 2 \xC3\x97 3", "1:8", "'\xC3\x97' is not a character of an expression"},
        {"fr = 1e309", "1:6", "the number '1e309' is beyond the range of a double"},
        {"let a = 1\nfr = a * -2.5e400", "2:11", "the number '2.5e400' is beyond the range"},
        {"fr = 1.5.3", "1:6", "'1.5.3' is not a number"},
        {"fr = 2 + 1e", "1:10", "'1e' is not a number"},
        {"fr = 2pi", "1:6", "'2pi' is not a number"},
        {"fr = sin", "1:6", "'sin' is a function: its arguments follow its name in parentheses"},
        {"fr = sin (1)", "1:6", "'sin' is a function"},
        {"fr = atan2(1)", "1:13", "too few arguments for 'atan2'"},
        {"fr = 2 cos_l", "1:8", "unexpected name 'cos_l': an operator is missing before it"},
        {"fr = 1 ? 2", "1:6", "'?' without its ':'"},
    };
    for (const row& r : table) {
        const modelFileLoad load = compileModelText(r.text, "m.lbm");
        EXPECT_FALSE(load) << r.text;
        const std::string prefix = std::string("m.lbm:") + r.where + ": ";
        EXPECT_EQ(load.error.compare(0, prefix.size(), prefix), 0) << load.error;
        EXPECT_NE(load.error.find(r.words), std::string::npos) << load.error;
        EXPECT_EQ(load.error.find('\n'), std::string::npos) << load.error;
        EXPECT_EQ(load.error.find("position"), std::string::npos) << load.error;
    }
}

// A long word is quoted by its first 40 characters: a number of 4,091 digits, a name of 150.
TEST(ModelFileErrors, ALongWordIsQuotedCut) {
    const std::string digits(4091, '7'), name = "x" + std::string(149, 'y');
    struct row {
        std::string text, message;
    };
    const row table[] = {
        {"fr = " + digits,
         "m.lbm:1:6: the number '" + digits.substr(0, 40) + "...' is beyond the range of a double"},
        {"fr = 1 + " + name, "m.lbm:1:10: unknown variable '" + name.substr(0, 40) + "...'"},
        {"fr = " + name + "(1)", "m.lbm:1:6: unknown function '" + name.substr(0, 40) + "...'"},
        {"let " + name + " = 1\nfr = 1",
         "m.lbm:1:5: '" + name.substr(0, 40) + "...' is a name of 150 characters: at most 100"},
        {"param k 1 0 " + digits.substr(0, 4000) + "x 1\nfr = k",
         "m.lbm:1:13: HIGHEST of k: '" + digits.substr(0, 40) + "...' is not a finite number"},
        {name + " = 1", "m.lbm:1:1: '" + name.substr(0, 40) + "...': expected a line of name"},
        // Cut before a character of several bytes, not inside it.
        {"param " + std::string(39, 'a') + "\xC3\xA9 1 0 2 1\nfr = 1",
         "m.lbm:1:7: '" + std::string(39, 'a') + "...' is not a name"},
    };
    for (const row& r : table) {
        const modelFileLoad load = compileModelText(r.text, "m.lbm");
        EXPECT_EQ(load.error.compare(0, r.message.size(), r.message), 0) << load.error;
        EXPECT_LT(load.error.size(), 200u) << load.error;
    }
    // A name of 100 characters is a name.
    const std::string hundred(100, 'n');
    EXPECT_TRUE(compileModelText("let " + hundred + " = 2\nfr = " + hundred, "m.lbm"));
}

// muparser evaluates the lets and fr as one expression of fewer than 20,000 characters: a
// chain of lets reaches that with every line short, and is refused at the fr line.
TEST(ModelFileErrors, TheLetsAndFrTogetherAreAtMost19999Characters) {
    // Each "let lNNNN = <50 digits>" adds "lNNNN=(<50 digits>)," to the expression, 59
    // characters; fr adds "(1)" and zeros after the 1 up to the length. The text and fr's line.
    auto chain = [](std::size_t length) {
        const std::string digits(50, '1');
        std::string text;
        std::size_t size = 3, i = 0;
        for (; size + 59 <= length; size += 59, ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "l%04zu", i);
            text += std::string("let ") + name + " = " + digits + "\n";
        }
        return std::make_pair(text + "fr = 1" + std::string(length - size, '0'), i + 1);
    };
    const modelFileLoad good = compileModelText(chain(19999).first, "m.lbm");
    EXPECT_TRUE(good) << good.error;
    const auto [tooLong, line] = chain(20000);
    const modelFileLoad bad = compileModelText(tooLong, "m.lbm");
    EXPECT_EQ(bad.error, "m.lbm:" + std::to_string(line) +
                             ":1: the lets and fr together make a formula of 20000 characters, "
                             "more than the 19999 that fit (each let counts its name, its "
                             "expression and 4 more)");
}

TEST(ModelFileErrors, SizesAndFiles) {
    const std::string dir = ::testing::TempDir();
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    };
    // A line of exactly 4 KiB is taken, one byte more is not; the same for the file's 64 KiB.
    const std::string line4k = "fr = 1" + std::string(4096 - 6, ' ');
    EXPECT_TRUE(loadModelFile(write("line.lbm", line4k + "\n")));
    const modelFileLoad longLine = loadModelFile(write("long.lbm", "\n" + line4k + " \n"));
    EXPECT_NE(longLine.error.find(":2:4097: a line longer than 4 KiB"), std::string::npos)
        << longLine.error;
    std::string comments;
    while (comments.size() < 65536 - 7) comments += std::string(63, '#') + "\n";
    comments.resize(65536 - 7);
    comments += "\nfr = 1";
    EXPECT_TRUE(loadModelFile(write("full.lbm", comments)));
    const modelFileLoad large = loadModelFile(write("large.lbm", comments + " "));
    EXPECT_NE(large.error.find("large.lbm: larger than 64 KiB"), std::string::npos) << large.error;
    EXPECT_NE(loadModelFile(dir + "no-such.lbm").error.find("No such file"), std::string::npos);
    EXPECT_NE(loadModelFile(dir).error.find("a directory"), std::string::npos);
    // Only a regular file is read: a FIFO is refused at once instead of waiting for a writer
    // (forever, on the viewer's reload thread), a device for having no end.
    const std::string fifo = fifoAt(dir + "pipe.lbm");
    const modelFileLoad piped = loadedWithoutWaiting(fifo, [&] { return loadModelFile(fifo); });
    EXPECT_EQ(piped.error, fifo + ": a FIFO (named pipe), not a model file");
    ::unlink(fifo.c_str());
    EXPECT_EQ(loadModelFile("/dev/zero").error, "/dev/zero: a character device, not a model file");
    const std::string through = write("plain", "x") + "/inside.lbm";
    EXPECT_NE(loadModelFile(through).error.find("cannot read"), std::string::npos);
    // Windows line ends and a byte-order mark are text as any other.
    EXPECT_TRUE(loadModelFile(write("crlf.lbm", "\xEF\xBB\xBFparam a 1 0 2 0.1\r\nfr = a\r\n")));
}

// Seeded mutations of the example files: every one either loads, and then evaluates to a
// number or a counted 0, or is refused with one line "FILE:..." naming the file; none crashes.
// The sanitizer build runs this too.
TEST(ModelFileFuzz, MutatedExamplesLoadOrAreRefusedInOneLine) {
    const char* const names[] = {"cook-torrance.lbm", "ggx.lbm", "ggx-anisotropic.lbm",
                                 "minnaert.lbm", "retro.lbm"};
    const std::string pieces[] = {"(",    ")",        ",",     "=",     "==",
                                  "^",    "*",        "-",     "?",     ":",
                                  "&&",   "#",        "let ",  "fr = ", "param x 1 0 2 0.1\n",
                                  "\n",   " ",        "1e308", "cos_l", "sqrt(",
                                  "pow(", "fresnel(", "\"",    "\xFF",  "0/0"};
    std::mt19937 random(20261224);
    int loaded = 0;
    for (const char* name : names) {
        const std::string original = exampleText(name);
        ASSERT_FALSE(original.empty()) << name;
        for (int k = 0; k < 300; ++k) {
            std::string text = original;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = random() % (text.size() + 1);
                switch (random() % 3) {
                    case 0:
                        text.insert(at, pieces[random() % (sizeof pieces / sizeof pieces[0])]);
                        break;
                    case 1:
                        text.erase(at, random() % 8);
                        break;
                    default:
                        if (at < text.size()) text[at] = static_cast<char>(random() % 256);
                        break;
                }
            }
            const modelFileLoad load = compileModelText(text, "fuzz.lbm");
            if (!load) {
                EXPECT_EQ(load.error.compare(0, 9, "fuzz.lbm:"), 0) << load.error;
                EXPECT_EQ(load.error.find('\n'), std::string::npos) << load.error;
                continue;
            }
            ++loaded;
            std::unique_ptr<fileModel> m = makeFileModel(load);
            for (const pVect& L : {direction(0, 0), direction(45, 10), direction(89.99, 0)}) {
                const float v = frOf(*m, L, direction(30, 170));
                EXPECT_TRUE(v >= 0 && std::isfinite(v)) << text;
            }
        }
    }
    // Some mutations (a changed comment, a space) leave a good file: the loaded path is run.
    EXPECT_GT(loaded, 0);
}

}  // namespace
