#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"
#include "math/pfloat.h"
#include "math/pvect.h"

// Values of the four reflectance models. Directions are built the way the views build them:
// the light at azimuth 180 degrees, angles in whole degrees through pFloat::degRad, points of
// the unit sphere through setSphereVertex, and every evaluation as fr(L, -V, n) with V the
// outgoing direction (pointing away from the surface) and n = (0, 0, 1).

namespace {

const pVect origin(0, 0, 0);
const pVect normal(0, 0, 1);
const double pi = 3.141592653589793;

// The largest float below pi/2: a polar angle just inside the horizon.
const float insideHorizon = 1.57079625f;

pVect sphere(float theta, float phi) {
    pVect d;
    d.setSphereVertex(theta, phi, origin, 1);
    return d;
}

pVect lightAt(float thetaDeg) {
    return sphere(pFloat::degRad(thetaDeg), pFloat::degRad(180));
}

pVect viewAt(float thetaDeg, float phiDeg) {
    return sphere(pFloat::degRad(thetaDeg), pFloat::degRad(phiDeg));
}

float value(brdf& model, const pVect& L, pVect V) {
    return model.fr(L, -V, normal);
}

// ---------------------------------------------------------------------------------------------
// Reference values worked out by hand from the model formulas (in double precision; the
// arithmetic is in the comment of each row). The light is at the row's polar angle and azimuth
// 180; V at its polar angle and azimuth (0 is the mirror side of the plane of incidence, 180
// the light's side).

struct ValueCase {
    const char* what;
    brdf* model;
    float lightDeg;
    float viewDeg, viewPhiDeg;
    double want;
};

void expectValues(const std::vector<ValueCase>& cases, double relTol) {
    for (const ValueCase& c : cases) {
        const float got = value(*c.model, lightAt(c.lightDeg), viewAt(c.viewDeg, c.viewPhiDeg));
        EXPECT_NEAR(got, c.want, relTol * c.want) << c.what;
    }
}

TEST(ModelValues, LambertIsKdOverPiEverywhere) {
    rLambert lambert;
    // 0.6 / pi, rounded once to float; also below the surface and for any direction pair.
    const float want = float(double(0.6f) / pi);
    EXPECT_NEAR(want, 0.1909859, 1e-7);
    EXPECT_EQ(value(lambert, lightAt(30), viewAt(30, 0)), want);
    EXPECT_EQ(value(lambert, lightAt(0), viewAt(89, 45)), want);
    EXPECT_EQ(lambert.fr(pVect(0, 0, -1), pVect(0, 0, 1), normal), want);
}

TEST(ModelValues, PhongAtHandWorkedConfigurations) {
    rPhong phong;
    rPhong flat;
    flat.n = 0;
    // Diffuse 0.6/pi = 0.1909859; lobe peak 52 * 0.07 / (2 pi) = 0.5793240.
    // s is the cosine between L and the mirror direction of V.
    const std::vector<ValueCase> cases = {
        // Mirror configuration: s = 1, 0.1909859 + 0.5793240.
        {"mirror at 30", &phong, 30, 30, 0, 0.7703099},
        // V along the normal: s = cos 30 = 0.8660254, s^50 = 7.52543e-4.
        {"view along the normal", &phong, 30, 0, 0, 0.1914219},
        // V at 45 on the mirror side: s = cos 15 = 0.9659258, s^50 = 0.176670.
        {"15 degrees off the mirror", &phong, 30, 45, 0, 0.2933413},
        // n = 0: pow gives 1 for any base, so the lobe is the constant Ks / pi:
        // (0.6 + 0.07) / pi = 0.2132676, also where s is cut to 0 (V at 80 on the light side).
        {"n 0 at the mirror", &flat, 30, 30, 0, 0.2132676},
        {"n 0 past the cut-off", &flat, 30, 80, 180, 0.2132676},
    };
    expectValues(cases, 2e-6);
}

TEST(ModelValues, PhongIsExactlyDiffuseWhereTheMirrorDirectionTurnsAwayFromTheLight) {
    rPhong phong;
    // With n = 2 an uncut negative s would show: s = -0.5 would add 4 * 0.07 / (2 pi) / 4.
    rPhong broad;
    broad.n = 2;
    const float diffuse = float(double(0.6f) / pi);
    for (brdf* model : {static_cast<brdf*>(&phong), static_cast<brdf*>(&broad)}) {
        // Light at 30; V on the light's side at 60, 70 and 90 degrees puts its mirror direction
        // 90, 100 and 120 degrees from the light: s <= 0 (up to rounding below 1e-6) is cut.
        for (float thetaDeg : {60.0f, 70.0f, 90.0f})
            EXPECT_EQ(value(*model, lightAt(30), viewAt(thetaDeg, 180)), diffuse)
                << model->paramValues() << " at " << thetaDeg;
        // The cut-plane end on the light's side: polar angle -90 at azimuth 360.
        EXPECT_EQ(value(*model, lightAt(30), sphere(pFloat::degRad(-90), pFloat::degRad(360))),
                  diffuse)
            << model->paramValues();
    }
    // Light at 45, V at 45 with a perpendicular azimuth: s = cos^2 45 = 0.5 is kept:
    // 0.6 / pi + 4 * 0.07 / (2 pi) * 0.25 = 0.1909859 + 0.0111408.
    EXPECT_NEAR(value(broad, lightAt(45), viewAt(45, 90)), 0.2021267, 1e-6);
}

TEST(ModelValues, CookTorranceAtHandWorkedConfigurations) {
    rCook cook;
    rCook rough;
    rough.m = 0.3f;
    rCook roughLobeOnly;
    roughLobeOnly.m = 0.3f;
    roughLobeOnly.Kd = 1e-6f;
    const std::vector<ValueCase> cases = {
        // Normal incidence: H = N, D = 1 / (pi 0.09^2) = 39.29752, G = 1, F = Fo = 0.04;
        // 0.04 * 39.29752 / 4 = 0.3929752, plus 0.6 / pi = 0.1909859.
        {"normal incidence", &cook, 0, 0, 0, 0.5839611},
        // Mirror at 30: H = N, D = 39.29752, G = min(1, 2) = 1. Fresnel with eta = 1.5 and
        // k = cos 30: g = sqrt(2.25 + 0.75 - 1) = sqrt 2, F = 0.5 (g-k)^2/(g+k)^2 (1 +
        // (k(g+k)-1)^2/(k(g-k)+1)^2) = 0.5 * 0.0577964 * 1.4368832 = 0.0415226;
        // F D / (4 cos^2 30) = 0.5439121, plus 0.1909859.
        {"mirror at 30", &cook, 30, 30, 0, 0.7348980},
        // m = 0.3, light at 30, V along the normal: H at 15 degrees, c = cos 15.
        // t = tan 15 / 0.3 = 0.8931640, D = exp(-t^2) / (pi 0.09 c^4) = 1.829690;
        // G1 = 2 c cos 30 / c = 1.732, G2 = 2, G = 1; k = cos 15, g = sqrt(1.25 + k^2) =
        // 1.4775022, F = 0.0400808; F D / (4 cos 30) = 0.0211705, plus 0.1909859.
        {"rough, off the mirror", &rough, 30, 0, 0, 0.2121564},
        // m = 0.3, Kd at its floor, light at 80, V at 10 on the mirror side: H at 35 on the
        // light's side, V.H = cos 45. G1 = 2 cos 35 cos 80 / cos 45 = 0.4023275 masks the lobe;
        // D = exp(-(tan 35 / 0.3)^2) / (pi 0.09 cos^4 35) = 0.0338263; F = 0.0502399;
        // F D G1 / (4 cos 80 cos 10) = 0.00099954, plus 1e-6 / pi = 3.18e-7.
        {"masked at 80", &roughLobeOnly, 80, 10, 0, 0.00099986},
    };
    expectValues(cases, 1e-5);
}

TEST(ModelValues, OrenNayarAtHandWorkedConfigurations) {
    rOrenNayar on;
    // Initial parameters: s = sigma^2 = 1, C1 = 1 - 0.5 / 1.33 = 0.6240602,
    // A = 0.45 / 1.09 = 0.4128440, Kd / pi = 0.1909859, L2 factor 0.17 * 0.36 / pi / 1.13 =
    // 0.0172394.
    const std::vector<ValueCase> cases = {
        // Both azimuths undefined, beta = 0: L1 = 0.1909859 C1 = 0.1191867, L2 = 0.0172394.
        {"normal incidence", &on, 0, 0, 0, 0.1364261},
        // Retro at 30: cos dphi = 1, C2 = A sin 30, tan 30 = 0.5773503, k = 1/3;
        // L1 = 0.1909859 (C1 + 0.2064220 * 0.5773503) = 0.1419480, L2 = 0.0172394 * 8/9.
        {"retro at 30", &on, 30, 30, 180, 0.1572719},
        // Mirror at 30: cos dphi = -1, C2 = A (sin 30 - 1/27) = 0.1911315;
        // L1 = 0.1909859 (C1 - 0.1911315 * 0.5773503) = 0.0981114, L2 = 0.0172394 * 10/9.
        {"mirror at 30", &on, 30, 30, 0, 0.1172664},
        // Light at 30, V at 60 with a perpendicular azimuth: cos dphi = 0, only C3 is left:
        // q = 4 (pi/6)(pi/3) / pi^2 = 2/9, C3 = 0.125 / 1.09 * q^2 = 0.0056632,
        // tan((60 + 30) / 2) = 1; L1 = 0.1909859 (C1 + C3) = 0.1202683, L2 = 0.0172394.
        {"perpendicular azimuths", &on, 30, 60, 90, 0.1375077},
        // Mirror at 85: cos dphi = -1, k = 0.9444444, C2 = A (sin 85 - k^3) = 0.0634846,
        // tan 85 = 11.430052; L1 = 0.1909859 (C1 - 0.7256319) = -0.0193986 is negative and
        // L2 = 0.0172394 (1 + k^2) = 0.0326166 makes up for it.
        {"mirror at 85", &on, 85, 85, 0, 0.0132180},
    };
    // The angles pass through float acos, so tan beta carries a few float ulps.
    expectValues(cases, 1e-5);
    // Retro-reflection exceeds mirror reflection on a rough surface.
    EXPECT_GT(value(on, lightAt(30), viewAt(30, 180)), value(on, lightAt(30), viewAt(30, 0)));
}

TEST(ModelValues, OrenNayarNeverGoesBelowZeroNearGrazingMirrorPairs) {
    // Mirror at 85 as above: with Kd = 1e-6 the direct term is 1e-6/pi * (-0.1015717) =
    // -3.23e-8 and the interreflection term, quadratic in Kd, only 9.1e-14. With sigma = pi/2
    // (s = 2.4674011, C1 = 0.5589837, A = 0.4341640, C2 tan 85 = 0.7631258) the direct term is
    // -0.0389840 and the interreflection term 0.0350121. Both sums are negative: clamped to 0.
    rOrenNayar dark;
    dark.Kd = 1e-6f;
    rOrenNayar roughest;
    roughest.sigma = 1.57079637f;
    for (brdf* model : {static_cast<brdf*>(&dark), static_cast<brdf*>(&roughest)})
        for (float thetaDeg : {85.0f, 88.0f, 89.0f})
            EXPECT_EQ(value(*model, lightAt(thetaDeg), viewAt(thetaDeg, 0)), 0.0f)
                << model->paramValues() << " at " << thetaDeg;
}

TEST(ModelValues, OrenNayarWithoutRoughnessIsExactlyLambert) {
    rOrenNayar on;
    on.sigma = 0;
    rLambert lambert;
    // s = 0: C1 = 1 and C2, C3 and the interreflection term vanish, whatever cos dphi is
    // (including the 1e20 of two undefined azimuths).
    const float want = float(double(0.6f) / pi);
    EXPECT_EQ(value(on, lightAt(0), viewAt(0, 0)), want);
    EXPECT_EQ(value(on, lightAt(0), viewAt(40, 0)), want);
    EXPECT_EQ(value(on, lightAt(30), viewAt(30, 0)), want);
    EXPECT_EQ(value(on, lightAt(90), viewAt(90, 0)), want);
    on.Kd = 1;
    lambert.Kd = 1;
    EXPECT_EQ(value(on, lightAt(60), viewAt(75, 123)),
              value(lambert, lightAt(60), viewAt(75, 123)));
}

// ---------------------------------------------------------------------------------------------
// Invariants over one table of direction pairs: polar angles from the normal to 89 degrees for
// the light (azimuth 180) and the view (several azimuths).

struct Pair {
    pVect L, V;
};

std::vector<Pair> directionPairs() {
    std::vector<Pair> pairs;
    for (float tl : {0.0f, 10.0f, 30.0f, 45.0f, 60.0f, 75.0f, 89.0f})
        for (float tv : {0.0f, 5.0f, 30.0f, 50.0f, 70.0f, 85.0f, 89.0f})
            for (float pv : {0.0f, 20.0f, 90.0f, 135.0f, 180.0f, 250.0f})
                pairs.push_back({lightAt(tl), viewAt(tv, pv)});
    return pairs;
}

struct DefaultModels {
    rLambert lambert;
    rPhong phong;
    rCook cook;
    rOrenNayar orenNayar;
    std::vector<brdf*> all() { return {&lambert, &phong, &cook, &orenNayar}; }
};

TEST(ModelInvariants, ReciprocityFiniteAndNotNegative) {
    DefaultModels models;
    rCook roughCook;
    roughCook.m = 0.3f;
    rPhong widePhong;
    widePhong.n = 4;
    std::vector<brdf*> all = models.all();
    all.push_back(&roughCook);
    all.push_back(&widePhong);
    for (brdf* model : all) {
        for (const Pair& p : directionPairs()) {
            pVect L = p.L, V = p.V;
            const float forward = value(*model, L, V);
            const float backward = value(*model, V, L);
            ASSERT_TRUE(std::isfinite(forward) && forward >= 0) << model->paramValues();
            // The formulas are symmetric in L and V; float rounding of the half vector, the
            // acos and tan of grazing angles and pow of a cosine near 1 leaves a few ulps.
            EXPECT_NEAR(forward, backward, 2e-5 * forward + 1e-7)
                << model->paramValues() << " L=(" << L.x << ", " << L.y << ", " << L.z << ") V=("
                << V.x << ", " << V.y << ", " << V.z << ")";
        }
    }
}

TEST(ModelInvariants, OrenNayarWithoutRoughnessEqualsLambertOverThePairs) {
    rOrenNayar on;
    on.sigma = 0;
    rLambert lambert;
    for (const Pair& p : directionPairs()) EXPECT_EQ(value(on, p.L, p.V), value(lambert, p.L, p.V));
}

// ---------------------------------------------------------------------------------------------
// Grazing pairs as the views form them. A light at 90 degrees is degRad(90) = 1.57079637f, the
// float just above pi/2: its z is -4.37e-8. The cut-plane ends, the cylinder at 90 and the
// lobe's rim all lie on the horizon or a hair from it.

// The cut-plane direction of signed polar angle thetaRad, turned by the cut-plane angle about
// the normal as the plot turns it (light at azimuth 180, the plane's positive half at 360).
pVect cutPlaneDirection(float thetaRad, float cutDeg) {
    pVect d = sphere(thetaRad, pFloat::degRad(360));
    const float c = pFloat::degRad(cutDeg);
    const double quarter = 1.5707963267948966;
    const pVect axisX(float(std::cos(double(c))), float(std::sin(double(c))), 0);
    const pVect axisY(float(std::cos(c + quarter)), float(std::sin(c + quarter)), 0);
    d.rotateVectorSphere(normal, axisX, axisY);
    return d;
}

// The rim of the lobe mesh: the midpoints of the ten edges between the upper and the lower
// ring of the icosahedron, then halved five more times along the equator (depth 6). These
// points have z = 1.75e-8: acos of it rounds to the float just above pi/2.
std::vector<pVect> lobeRim() {
    const float tU = float(std::acos(1 / std::sqrt(5.0)));
    const float tL = float(pi - double(tU));
    const float s = 0.62831855f;
    std::vector<pVect> rim;
    for (int r = 0; r < 5; ++r) {
        const pVect U(tU, s * float(2 * r)), Lo(tL, s * float(2 * r + 1));
        const pVect next(tU, s * float(2 * ((r + 1) % 5)));
        pVect a = (U + Lo) / 2, b = (next + Lo) / 2;
        a.normalize();
        b.normalize();
        rim.push_back(a);
        rim.push_back(b);
    }
    for (int depth = 2; depth <= 6; ++depth) {
        std::vector<pVect> finer;
        for (size_t i = 0; i < rim.size(); ++i) {
            pVect m = (rim[i] + rim[(i + 1) % rim.size()]) / 2;
            m.normalize();
            finer.push_back(rim[i]);
            finer.push_back(m);
        }
        rim = finer;
    }
    return rim;
}

// A horizon value stays of the size of the value just inside the horizon in the same azimuth.
// Exactly in the mirror direction both are float residues of a sum that nearly cancels (the
// limit is about 0.003 /sr), hence the allowance of 1 /sr; without the hold on the tangents the
// horizon values were -5e5 to -1.8e6.
void expectInLineWithInside(float onHorizon, float inside, const char* where, int index) {
    EXPECT_TRUE(std::isfinite(onHorizon)) << where << " " << index;
    EXPECT_GE(onHorizon, 0.0f) << where << " " << index;
    EXPECT_GE(onHorizon, 0.5f * inside - 1) << where << " " << index << " inside " << inside;
    EXPECT_LE(onHorizon, 2 * inside + 1) << where << " " << index << " inside " << inside;
}

TEST(OrenNayarHorizon, CutPlaneEndsWithTheLightAtNinety) {
    rOrenNayar on;
    const pVect L = lightAt(90);
    ASSERT_LT(L.z, 0.0f);  // the float angle puts the light a hair below the horizon
    int index = 0;
    for (float cutDeg : {0.0f, 1.0f, 15.0f, 45.0f, 89.0f, 90.0f, -30.0f, -90.0f}) {
        for (float sign : {1.0f, -1.0f}) {
            const float edge = value(on, L, cutPlaneDirection(sign * pFloat::degRad(90), cutDeg));
            const float inside = value(on, L, cutPlaneDirection(sign * insideHorizon, cutDeg));
            expectInLineWithInside(edge, inside, "cut plane", index++);
        }
    }
    // The light's own end of the plane of incidence grows toward the retro peak (about 1e6),
    // the mirror end stays a small residue.
    EXPECT_GT(value(on, L, cutPlaneDirection(-pFloat::degRad(90), 0)), 1e5f);
    EXPECT_LT(value(on, L, cutPlaneDirection(pFloat::degRad(90), 0)), 1.0f);
}

TEST(OrenNayarHorizon, CylinderAtNinetyWithTheLightAtNinety) {
    rOrenNayar on;
    const pVect L = lightAt(90);
    for (int i = 0; i < 360; ++i) {
        const float phi = pFloat::degRad(float(i + 180));
        expectInLineWithInside(value(on, L, sphere(pFloat::degRad(90), phi)),
                               value(on, L, sphere(insideHorizon, phi)), "cylinder", i);
    }
}

TEST(OrenNayarHorizon, LobeRimWithTheLightAtNinety) {
    rOrenNayar on;
    // The lobe forms its light with the two-angle constructor: the same vector.
    const pVect L(pFloat::degRad(90), pFloat::degRad(180));
    const std::vector<pVect> rim = lobeRim();
    ASSERT_EQ(rim.size(), 320u);
    for (size_t i = 0; i < rim.size(); ++i) {
        const pVect& u = rim[i];
        const float phi = float(std::atan2(double(u.y), double(u.x)));
        const float inside = value(on, L, sphere(insideHorizon, phi));
        expectInLineWithInside(value(on, L, u), inside, "rim", int(i));
        // The same azimuth with z exactly 0.
        expectInLineWithInside(value(on, L, pVect(u.x, u.y, 0)), inside, "equator", int(i));
    }
}

// ---------------------------------------------------------------------------------------------
// The sweep: every model at default and extreme parameters, the light at every whole incident
// angle the keys reach (0 to 90), and the outgoing directions of the views over the closed
// hemisphere. Every value is finite and not negative.

std::vector<pVect> viewDirections() {
    std::vector<pVect> dirs;
    // Cut planes: 91 samples from -90 to 90 degrees, the plane turned in 15-degree steps.
    for (int cutDeg = -90; cutDeg <= 90; cutDeg += 15)
        for (int k = 0; k < 91; ++k)
            dirs.push_back(cutPlaneDirection(pFloat::degRad(float(2 * k - 90)), float(cutDeg)));
    // Cylinder planes: 360 azimuths i + 180, from the narrowest cone to the horizon.
    for (int coneDeg : {1, 30, 60, 80, 85, 89, 90})
        for (int i = 0; i < 360; ++i) dirs.push_back(viewAt(float(coneDeg), float(i + 180)));
    // Area disk of the 512 x 512 panel, every third cell each way: the equal-area inverse with
    // the azimuth from acos, as the disk forms it.
    for (int j = 0; j < 128; j += 3) {
        for (int i = 0; i < 128; i += 3) {
            const float u = (float(4 * i + 2) - 256) / (0.25f * 512);
            const float v = (float(4 * j + 2) - 256) / (0.25f * 512);
            const float rho = float(std::sqrt(double(u * u + v * v)));
            if (rho * rho > 2) continue;
            const float theta = float(2 * std::asin(double(rho / 2)));
            dirs.push_back(sphere(theta, float(std::acos(double(u / rho)))));
        }
    }
    // The lobe's rim and the equator with z exactly 0.
    for (const pVect& u : lobeRim()) dirs.push_back(u);
    for (int i = 0; i < 360; i += 5) {
        const pVect d = viewAt(90, float(i));
        dirs.push_back(pVect(d.x, d.y, 0));
    }
    return dirs;
}

std::vector<std::unique_ptr<brdf>> extremeModels() {
    std::vector<std::unique_ptr<brdf>> models;
    const float kds[] = {0.6f, 1e-6f, 1.0f};
    for (float kd : kds) {
        auto l = std::make_unique<rLambert>();
        l->Kd = kd;
        models.push_back(std::move(l));
        // Ks from its floor to all that Kd leaves it; n from 0 to a needle.
        for (float ks : {0.07f, 1e-6f, 1 - kd}) {
            for (int n : {50, 0, 10000}) {
                auto p = std::make_unique<rPhong>();
                p->Kd = kd;
                p->Ks = ks;
                p->n = n;
                models.push_back(std::move(p));
            }
        }
        // Fo from 0 to its ceiling (sqrtFo 0.999999), m from its floor to very rough.
        for (float sqrtFo : {0.2f, 0.0f, 0.999999f}) {
            for (float m : {0.09f, 0.01f, 100.0f}) {
                auto c = std::make_unique<rCook>();
                c->Kd = kd;
                c->sqrtFo = sqrtFo;
                c->m = m;
                models.push_back(std::move(c));
            }
        }
        for (float sigma : {1.0f, 0.0f, 1.57079637f}) {
            auto o = std::make_unique<rOrenNayar>();
            o->Kd = kd;
            o->sigma = sigma;
            models.push_back(std::move(o));
        }
    }
    return models;
}

TEST(ModelSweep, FiniteAndNotNegativeOverTheViewsAtEveryIncidentAngle) {
    const std::vector<pVect> dirs = viewDirections();
    const std::vector<std::unique_ptr<brdf>> models = extremeModels();
    int failures = 0;
    for (const auto& model : models) {
        for (int incident = 0; incident <= 90; ++incident) {
            const pVect L = lightAt(float(incident));
            for (const pVect& V : dirs) {
                const float f = value(*model, L, V);
                if (std::isfinite(f) && f >= 0) continue;
                ADD_FAILURE() << model->paramValues() << " incident " << incident << " V=(" << V.x
                              << ", " << V.y << ", " << V.z << "): " << f;
                if (++failures >= 10) return;
            }
        }
    }
}

TEST(ModelSweep, CookOnTheExactHorizonIsTheDiffuseTermAlone) {
    // With N.L or N.V exactly 0 the microfacet quotient is 0/0; the surface shows Kd / pi.
    const pVect horizonLight(-1, 0, 0);
    const pVect horizonView(0.6f, 0.8f, 0);
    for (float kd : {0.6f, 1e-6f, 1.0f}) {
        for (float sqrtFo : {0.2f, 0.0f, 0.999999f}) {
            rCook cook;
            cook.Kd = kd;
            cook.sqrtFo = sqrtFo;
            const float diffuse = float(double(kd) / pi);
            EXPECT_EQ(value(cook, horizonLight, viewAt(30, 0)), diffuse) << cook.paramValues();
            EXPECT_EQ(value(cook, horizonLight, viewAt(0, 0)), diffuse) << cook.paramValues();
            EXPECT_EQ(value(cook, lightAt(30), horizonView), diffuse) << cook.paramValues();
            EXPECT_EQ(value(cook, lightAt(90), horizonView), diffuse) << cook.paramValues();
            EXPECT_EQ(value(cook, horizonLight, pVect(1, 0, 0)), diffuse) << cook.paramValues();
        }
    }
}

}  // namespace
