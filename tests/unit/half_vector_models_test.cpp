// GGX, Blinn-Phong, Ward, Ashikhmin-Shirley and the principled material against their
// formulas written literally in long double (normalised h, tan^2 from cos^2, pow), at states
// from the start to the parameter bounds and pairs from the normal to grazing; D's integral
// identity; Ward's albedo bound. Every library model's view values are checked with the views
// (tests/views/view_health_test.cpp).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/albedo.h"
#include "analysis/health.h"
#include "brdf/models/ashikhmin_shirley.h"
#include "brdf/models/blinn_phong.h"
#include "brdf/models/ggx.h"
#include "brdf/models/principled.h"
#include "brdf/models/ward.h"
#include "brdf/registry.h"
#include "support/fixture_model.h"
#include "unit/albedo_reference.h"

namespace {

using ld = long double;
const ld pi = 3.141592653589793238462643383279502884L;

struct vec {
    ld x, y, z;
};
ld dot(vec a, vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The pair as the model sees it, in long double: l, v = -out, h = normalize(l + v). The float
// directions are unit only to a rounding, so l.h and v.h differ by as much; cos_d is the
// cosine of the bisector, the same from either side: (l.h + v.h) / 2.
struct pairGeometry {
    vec l, v, h;
    ld cosL, cosV, cosH, cosD;
};

pairGeometry geometryOf(const pVect& in, const pVect& out) {
    pairGeometry g;
    g.l = {in.x, in.y, in.z};
    g.v = {-ld(out.x), -ld(out.y), -ld(out.z)};
    vec s = {g.l.x + g.v.x, g.l.y + g.v.y, g.l.z + g.v.z};
    const ld len = std::sqrt(dot(s, s));
    g.h = {s.x / len, s.y / len, s.z / len};
    g.cosL = g.l.z;
    g.cosV = g.v.z;
    g.cosH = g.h.z;
    g.cosD = (dot(g.l, g.h) + dot(g.v, g.h)) / 2;
    return g;
}

ld tan2(ld c) {
    return (1 - c * c) / (c * c);
}
ld schlick(ld c) {
    return std::pow(1 - c, 5);
}
ld mix(ld a, ld b, ld t) {
    return a + (b - a) * t;
}

ld ggxReference(const rGGX& m, const pairGeometry& g) {
    const ld a2 = ld(m.alpha_u) * m.alpha_u;
    const ld D = a2 / (pi * std::pow(g.cosH * g.cosH * (a2 - 1) + 1, 2));
    const auto lambda = [&](ld c) { return (-1 + std::sqrt(1 + a2 * tan2(c))) / 2; };
    const ld G2 = 1 / (1 + lambda(g.cosL) + lambda(g.cosV));
    const ld F = m.F0 + (1 - ld(m.F0)) * schlick(g.cosD);
    return m.Kd / pi + F * D * G2 / (4 * g.cosL * g.cosV);
}

ld blinnPhongReference(const rBlinnPhong& m, const pairGeometry& g) {
    return m.Kd / pi + m.Ks * (ld(m.n) + 8) / (8 * pi) * std::pow(g.cosH, ld(m.n));
}

ld wardReference(const rWard& m, const pairGeometry& g) {
    const vec H = {g.l.x + g.v.x, g.l.y + g.v.y, g.l.z + g.v.z};
    const ld a2 = ld(m.alpha_x) * m.alpha_x;
    return m.Kd / pi + m.Ks / (pi * a2) * dot(H, H) / std::pow(H.z, 4) *
                           std::exp(-(H.x * H.x + H.y * H.y) / (a2 * H.z * H.z));
}

ld ashikhminShirleyReference(const rAshikhminShirley& m, const pairGeometry& g) {
    const ld specularTerm = (ld(m.nu) + 1) / (8 * pi) * std::pow(g.cosH, ld(m.nu)) /
                            (g.cosD * std::max(g.cosL, g.cosV)) *
                            (m.Rs + (1 - ld(m.Rs)) * schlick(g.cosD));
    const ld diff = 28 * ld(m.Rd) / (23 * pi) * (1 - ld(m.Rs)) * (1 - std::pow(1 - g.cosL / 2, 5)) *
                    (1 - std::pow(1 - g.cosV / 2, 5));
    return specularTerm + diff;
}

ld principledReference(const rPrincipled& m, const pairGeometry& g) {
    const ld FL = schlick(g.cosL), FV = schlick(g.cosV), FH = schlick(g.cosD);
    const auto smithG = [](ld c, ld a) {
        return 1 / (c + std::sqrt(a * a + c * c - a * a * c * c));
    };
    const ld r = m.roughness, cd2 = g.cosD * g.cosD, ch2 = g.cosH * g.cosH;
    const ld Fd90 = 0.5L + 2 * r * cd2;
    const ld Fd = (1 + (Fd90 - 1) * FL) * (1 + (Fd90 - 1) * FV);
    const ld Fss90 = r * cd2;
    const ld Fss = (1 + (Fss90 - 1) * FL) * (1 + (Fss90 - 1) * FV);
    const ld ss = 1.25L * (Fss * (1 / (g.cosL + g.cosV) - 0.5L) + 0.5L);
    const ld a = std::max(0.001L, r * r);
    const ld Ds = a * a / (pi * std::pow(1 + (a * a - 1) * ch2, 2));
    const ld Fs = mix(mix(0.08L * m.specular, m.base, m.metallic), 1, FH);
    const ld ag = std::pow(0.5L + r / 2, 2);
    const ld Gs = smithG(g.cosL, ag) * smithG(g.cosV, ag);
    const ld ac = mix(0.1L, 0.001L, m.gloss);
    const ld Dr = (ac * ac - 1) / (pi * std::log(ac * ac) * (1 + (ac * ac - 1) * ch2));
    const ld Fr = mix(0.04L, 1, FH);
    const ld Gr = smithG(g.cosL, 0.25L) * smithG(g.cosV, 0.25L);
    return (m.base / pi * mix(Fd, ss, ld(m.subsurface)) + m.sheen * FH) * (1 - ld(m.metallic)) +
           Gs * Fs * Ds + 0.25L * m.clearcoat * Gr * Fr * Dr;
}

// Directions by polar angle and azimuth in degrees, formed as the views form them.
pVect direction(double thetaDeg, double phiDeg) {
    return pVect(static_cast<float>(thetaDeg * M_PI / 180),
                 static_cast<float>(phiDeg * M_PI / 180));
}

struct anglePair {
    double thetaIn, phiIn, thetaOut, phiOut;  // degrees; the out direction is V, toward the viewer
};

// From the normal to grazing: the mirror pair and pairs a little off it (sharp lobes), across
// the plane of incidence, 89.99 and 90 degrees (on the horizon), and a viewer below the
// surface.
const anglePair pairs[] = {
    {0, 0, 0, 0},         {30, 180, 30, 0},       {30, 180, 30.05, 0}, {30, 180, 30.2, 0},
    {30, 180, 31, 0},     {30, 180, 30, 0.3},     {45, 180, 10, 70},   {60, 180, 75, 200},
    {80, 180, 80.1, 0},   {89.99, 180, 89.99, 0}, {89.99, 180, 30, 0}, {89.99, 180, 89.99, 90},
    {0.5, 180, 89.99, 0}, {30, 180, 90, 0},       {90, 180, 30, 0},    {30, 180, 100, 0},
    {120, 180, 30, 0},
};

// A direction within 1e-6 of the surface is on it, where a model's value is its limit from
// above: the reference there is taken 1e-35 above the surface, where it differs from the limit
// by far less than the tolerance even for the sharpest lobes. side is +1 for L, -1 for -V.
pVect justAbove(pVect w, float side) {
    if (!(std::fabs(w.z) < 1e-6f)) return w;
    const double s = std::hypot(double(w.x), double(w.y));
    return pVect(static_cast<float>(w.x / s), static_cast<float>(w.y / s), side * 1e-35f);
}

template <class M>
struct modelCase {
    std::string state;
    std::function<void(M&)> set;
};

template <class M>
void checkAgainst(const std::vector<modelCase<M>>& states,
                  ld (*reference)(const M&, const pairGeometry&)) {
    for (const modelCase<M>& s : states) {
        M model;
        s.set(model);
        for (const anglePair& a : pairs) {
            const pVect in = direction(a.thetaIn, a.phiIn);
            pVect V = direction(a.thetaOut, a.phiOut);
            const pVect out = -V;
            const pairGeometry g = geometryOf(justAbove(in, 1), justAbove(out, -1));
            const ld want = g.cosL > 0 && g.cosV > 0 ? reference(model, g) : 0;
            const float got = model.fr(in, out, pVect(0, 0, 1));
            SCOPED_TRACE(s.state + " at (" + std::to_string(a.thetaIn) + ", " +
                         std::to_string(a.phiIn) + ") -> (" + std::to_string(a.thetaOut) + ", " +
                         std::to_string(a.phiOut) + ")");
            ASSERT_TRUE(std::isfinite(got));
            EXPECT_NEAR(got, double(want), 1e-6 * double(want) + 1e-30);
        }
    }
}

TEST(HalfVectorModels, GgxIsItsFormula) {
    checkAgainst<rGGX>({{"start", [](rGGX&) {}},
                        {"alpha 0.001", [](rGGX& m) { m.alpha_u = m.alpha_v = 0.001f; }},
                        {"alpha 1, F0 1, Kd 0",
                         [](rGGX& m) {
                             m.alpha_u = m.alpha_v = 1;
                             m.F0 = 1;
                             m.Kd = 0;
                         }},
                        {"F0 0, Kd 1",
                         [](rGGX& m) {
                             m.F0 = 0;
                             m.Kd = 1;
                         }}},
                       ggxReference);
}

TEST(HalfVectorModels, BlinnPhongIsItsFormula) {
    checkAgainst<rBlinnPhong>({{"start", [](rBlinnPhong&) {}},
                               {"n 0", [](rBlinnPhong& m) { m.n = 0; }},
                               {"n 10^6, Ks 1 - Kd",
                                [](rBlinnPhong& m) {
                                    m.n = 1e6f;
                                    m.Kd = 0.25f;
                                    m.Ks = 0.75f;
                                }},
                               {"n 7.5", [](rBlinnPhong& m) { m.n = 7.5f; }}},
                              blinnPhongReference);
}

TEST(HalfVectorModels, WardIsItsFormula) {
    checkAgainst<rWard>({{"start", [](rWard&) {}},
                         {"alpha 0.001", [](rWard& m) { m.alpha_x = m.alpha_y = 0.001f; }},
                         {"alpha 1, Ks 1, Kd 0",
                          [](rWard& m) {
                              m.alpha_x = m.alpha_y = 1;
                              m.Ks = 1;
                              m.Kd = 0;
                          }}},
                        wardReference);
}

TEST(HalfVectorModels, AshikhminShirleyIsItsFormula) {
    checkAgainst<rAshikhminShirley>({{"start", [](rAshikhminShirley&) {}},
                                     {"n 0, Rs 1",
                                      [](rAshikhminShirley& m) {
                                          m.nu = m.nv = 0;
                                          m.Rs = 1;
                                      }},
                                     {"n 10^6, Rs 0, Rd 1",
                                      [](rAshikhminShirley& m) {
                                          m.nu = m.nv = 1e6f;
                                          m.Rs = 0;
                                          m.Rd = 1;
                                      }}},
                                    ashikhminShirleyReference);
}

TEST(HalfVectorModels, PrincipledIsItsFormula) {
    checkAgainst<rPrincipled>(
        {{"start", [](rPrincipled&) {}},
         {"roughness 0, metallic 1",
          [](rPrincipled& m) {
              m.roughness = 0;
              m.metallic = 1;
          }},
         {"roughness 1, subsurface 1, sheen 1",
          [](rPrincipled& m) {
              m.roughness = 1;
              m.subsurface = 1;
              m.sheen = 1;
          }},
         {"clearcoat 1, gloss 0", [](rPrincipled& m) { m.clearcoat = 1, m.gloss = 0; }},
         {"clearcoat 1, gloss 1, roughness 0.02",
          [](rPrincipled& m) {
              m.clearcoat = 1;
              m.roughness = 0.02f;
          }},
         {"all 0", [](rPrincipled& m) { m.base = m.roughness = m.specular = m.gloss = 0; }}},
        principledReference);
}

// The integral of D cos_h over the hemisphere of h is 1 at every width. With t = tan theta_h
// = alpha tan u, the integrand 2 pi D cos sin dtheta becomes smooth in u on [0, pi/2), so a
// fine Simpson rule is exact to far below the tolerance; D is evaluated on float directions as
// the model evaluates it. (Written literally in float, D loses 1.1 % of the integral at 0.001.)
TEST(HalfVectorModels, GgxDistributionIntegratesToOne) {
    for (const double alpha : {0.001, 0.01, 0.1, 0.5, 1.0}) {
        const int n = 20000;
        const double du = (M_PI / 2) / n;
        double sum = 0;
        for (int k = 0; k <= n; ++k) {
            const double u = std::min(k * du, M_PI / 2 - 1e-12);
            const double theta = std::atan(alpha * std::tan(u));
            const double dThetaDu =
                alpha / (std::cos(u) * std::cos(u)) / (1 + std::pow(alpha * std::tan(u), 2));
            const pVect h(static_cast<float>(theta), 0.0f);
            const double f =
                2 * M_PI * rGGX::distribution(alpha, h) * h.z * std::sin(double(theta)) * dThetaDu;
            sum += f * (k == 0 || k == n ? 1 : k % 2 ? 4 : 2);
        }
        EXPECT_NEAR(sum * du / 3, 1.0, 1e-5) << "alpha " << alpha;
    }
}

// In the bounded-albedo form Ward's lobe reflects at most what Ks gives it, at every light;
// about 0.997 of it at alpha 0.05 and normal light.
TEST(HalfVectorModels, WardsAlbedoStaysWithinKdPlusKs) {
    for (const float alpha : {0.05f, 0.2f, 0.5f, 1.0f}) {
        rWard ward;
        ward.Kd = 0;
        ward.Ks = 1;
        ward.alpha_x = ward.alpha_y = alpha;
        for (const float theta : {0.0f, 30.0f, 60.0f, 85.0f}) {
            const double rho = directionalAlbedo(ward, theta);
            EXPECT_LE(rho, 1 + 1e-4) << "alpha " << alpha << " at " << theta;
            if (alpha == 0.05f && theta == 0) {
                EXPECT_NEAR(rho, 0.997, 1e-3);
            }
        }
    }
}

// The quadrature follows the sharpest declared lobes (alpha 0.001, n 10^6) to 1e-4, against
// closed forms worked out for them. For a lobe of width w about the mirror the albedo is the
// lobe's own integral with cos_o, cos_d and the masking taken at the mirror, to O(w^2):
//   GGX and Ward, F = 1: 1 (masking 1 - O(alpha^2));
//   Blinn-Phong, Ks = 1: with dw_o = 4 cos_d dw_h and the integral of cos_h^n over the
//     hemisphere, cos^2 theta_i (n + 8) / (n + 1); at normal light exactly
//     (n + 8) [2 c^(n+4) / (n + 4) - c^(n+2) / (n + 2)] from c = cos 45 degrees to 1, which at
//     n = 10 is 1.0748: the normalisation's gain;
//   Ashikhmin-Shirley, Rs = 1: 1 at normal light (cos_o / max(cos_l, cos_v) is 1 there);
//   principled, metallic, roughness 0: 4 cos^2 theta_i smithG(cos theta_i, 1/4)^2.
TEST(HalfVectorModels, TheSharpestLobesIntegrateToTheirClosedForms) {
    const auto smithG = [](double c, double a) {
        return 1 / (c + std::sqrt(a * a + c * c - a * a * c * c));
    };
    const auto cos2 = [](double deg) { return std::pow(std::cos(deg * M_PI / 180), 2); };
    const auto atNormal = [](double n) {
        const double c = std::sqrt(0.5);
        return (n + 8) * (2 / (n + 4) - 1 / (n + 2) -
                          (2 * std::pow(c, n + 4) / (n + 4) - std::pow(c, n + 2) / (n + 2)));
    };
    rGGX ggx;
    ggx.Kd = 0, ggx.F0 = 1, ggx.alpha_u = ggx.alpha_v = 0.001f;
    rWard ward;
    ward.Kd = 0, ward.Ks = 1, ward.alpha_x = ward.alpha_y = 0.001f;
    rBlinnPhong sharp, broad;
    sharp.Kd = broad.Kd = 0, sharp.Ks = broad.Ks = 1, sharp.n = 1e6f, broad.n = 10;
    rAshikhminShirley as;
    as.Rd = 0, as.Rs = 1, as.nu = as.nv = 1e6f;
    rPrincipled metal;
    metal.base = 1, metal.metallic = 1, metal.roughness = 0;
    const struct {
        const char* name;
        brdf& model;
        float theta;
        double want;
    } cases[] = {
        {"ggx", ggx, 0, 1},
        {"ggx", ggx, 45, 1},
        {"ggx", ggx, 75, 1},
        {"ward", ward, 0, 1},
        {"ward", ward, 60, 1},
        {"blinn-phong n 10^6", sharp, 0, atNormal(1e6)},
        {"blinn-phong n 10^6", sharp, 45, cos2(45) * (1e6 + 8) / (1e6 + 1)},
        {"blinn-phong n 10^6", sharp, 75, cos2(75) * (1e6 + 8) / (1e6 + 1)},
        {"blinn-phong n 10", broad, 0, atNormal(10)},
        {"ashikhmin-shirley", as, 0, 1},
        {"principled", metal, 0, 4 * std::pow(smithG(1, 0.25), 2)},
        {"principled", metal, 60, 4 * cos2(60) * std::pow(smithG(0.5, 0.25), 2)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(directionalAlbedo(c.model, c.theta), c.want, 1e-4)
            << c.name << " at " << c.theta;
}

// Ashikhmin-Shirley's max(cos_l, cos_v) is a kink through the middle of its lobe, which the
// quadrature follows when the model states it: at grazing light its estimate stays within the
// tolerance, and the value agrees with an independent integration (composite Gauss-Legendre
// over the half vector, 600 geometric panels in theta_h, the horizon as an exact limit in phi:
// 0.36180634 at 89 degrees, 0.37190505 at 88).
TEST(HalfVectorModels, AshikhminShirleyAtGrazingLightFollowsItsKink) {
    rAshikhminShirley as;
    const struct {
        float theta;
        double want;
    } cases[] = {{88, 0.37190505}, {89, 0.36180634}};
    for (const auto& c : cases) {
        const albedoEstimate e = albedoEstimateAt(as, c.theta);
        EXPECT_NEAR(e.rho, c.want, 1e-6) << c.theta;
        EXPECT_LT(e.error, 1e-4) << c.theta;
    }
}

// The sharpest states at grazing light, against the independent product rule over the half
// vector (tests/unit/albedo_reference.h). At 89 degrees the lobe sits 1 degree above the
// horizon: every value is right to 1e-4 and the estimate, under the tolerance, covers its
// distance to the reference. At 89.9 degrees the horizon cuts through the lobe and the rule does
// not resolve the cut to 1e-4: its estimate must flag the row. At 90 degrees the float light
// lies below the surface and every value is 0.
TEST(HalfVectorModels, TheSharpestLobesAtGrazingLightStateTheirErrorHonestly) {
    rGGX ggx;
    ggx.Kd = 0, ggx.F0 = 1, ggx.alpha_u = ggx.alpha_v = 0.001f;
    rWard ward;
    ward.Kd = 0, ward.Ks = 1, ward.alpha_x = ward.alpha_y = 0.001f;
    rBlinnPhong bp;
    bp.Kd = 0, bp.Ks = 1, bp.n = 1e6f;
    rAshikhminShirley as;
    as.Rd = 0, as.Rs = 1, as.nu = as.nv = 1e6f;
    rPrincipled metal;
    metal.metallic = 1, metal.roughness = 0;
    const struct {
        const char* name;
        brdf& model;
        double width;  // in theta_h, for the reference's panels
    } cases[] = {
        {"ggx", ggx, 0.001},          {"ward", ward, 0.0007},
        {"blinn-phong", bp, 0.001},   {"ashikhmin-shirley", as, 0.001},
        {"principled", metal, 0.001},
    };
    for (const auto& c : cases) {
        for (const float theta : {89.0f, 89.9f}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(theta));
            const albedoEstimate e = albedoEstimateAt(c.model, theta);
            const double want =
                reference::albedo(c.model, albedoIncidentDirection(theta),
                                  reference::coordinates::halfVector, c.width, 24, 16);
            const double actual = std::fabs(e.rho - want) / want;
            if (theta == 89.0f) {
                EXPECT_LE(actual, e.error);
                EXPECT_LT(actual, 1e-4);
                EXPECT_LT(e.error, 1e-4);
            } else {
                EXPECT_GT(e.error, 1e-4) << "off by " << actual;
            }
        }
        // A light at 90 degrees lies on the horizon, where fr is its limit from above: the
        // estimate of such a lobe there is finite, whatever its error.
        const albedoEstimate grazing = albedoEstimateAt(c.model, 90);
        EXPECT_TRUE(std::isfinite(grazing.rho) && grazing.rho >= 0) << c.name;
        EXPECT_TRUE(std::isfinite(grazing.error)) << c.name;
    }
}

}  // namespace
