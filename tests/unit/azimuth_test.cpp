// The light's azimuth: the light's direction from the formula, the cut and the cylinder turning
// with it (an isotropic material's values the same at every azimuth), the disk fixed in the
// surface frame (its values turning with the light).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "core/state.h"
#include "core/views.h"

namespace {

const double degree = 3.141592653589793 / 180;

TEST(Azimuth, TheLightIsAtItsPolarAngleAndAzimuth) {
    // Today's light, at 180, is (-sin theta, 0, cos theta); any other azimuth the same formula.
    for (const float phi : {180.0f, 0.0f, 37.0f, 90.0f, -400.0f, 1e4f}) {
        for (const float theta : {0.0f, 30.0f, 72.5f, 90.0f}) {
            SCOPED_TRACE(testing::Message() << "theta " << theta << ", phi " << phi);
            viewState s;
            s.incident = theta;
            s.azimuth = phi;
            EXPECT_FALSE(s.validate());
            const pVect L = plotDirections::incident(s.geometry());
            const double t = theta * degree, p = double(phi) * degree;
            EXPECT_NEAR(L.x, std::sin(t) * std::cos(p), 1e-6);
            EXPECT_NEAR(L.y, std::sin(t) * std::sin(p), 1e-6);
            EXPECT_NEAR(L.z, std::cos(t), 1e-6);
            const pVect lobe = plotDirections::lobeIncident(s.geometry());
            EXPECT_NEAR(lobe.x, L.x, 1e-6);
            EXPECT_NEAR(lobe.y, L.y, 1e-6);
            EXPECT_NEAR(lobe.z, L.z, 1e-6);
        }
    }
    viewState s;
    EXPECT_EQ(s.azimuth, 180.0f);
    const pVect L = plotDirections::incident(s.geometry());
    EXPECT_NEAR(L.x, -0.5, 1e-7);
    EXPECT_NEAR(L.y, 0, 1e-7);
    s.azimuth = std::nanf("");
    ASSERT_TRUE(s.validate());
    EXPECT_EQ(s.validate()->field, "azimuth");
    EXPECT_EQ(s.validate()->accepted, "any finite number");
    s.azimuth = INFINITY;
    EXPECT_TRUE(s.validate());
}

// The direction d turned about the normal by phi degrees.
pVect turned(const pVect& d, double phi) {
    const double c = std::cos(phi * degree), s = std::sin(phi * degree);
    return pVect(float(c * d.x - s * d.y), float(s * d.x + c * d.y), d.z);
}

pVect rowDirection(const table& t, std::size_t r) {
    return pVect((*t.column("x"))[r], (*t.column("y"))[r], (*t.column("z"))[r]);
}

// Relative to the larger value, with a floor for values near 0.
void expectSameValue(float got, float want, const std::string& where) {
    EXPECT_NEAR(got, want, 2e-5 * std::max(1.0f, std::fabs(want))) << where;
}

TEST(Azimuth, CutAndCylinderTurnWithTheLight) {
    struct model {
        const char* name;
        std::vector<namedValue> params;
    };
    const model models[] = {
        {"phong", {}}, {"ggx", {{"alpha", 0.3}}}, {"oren-nayar", {}}, {"cook-torrance", {}}};
    for (const model& m : models) {
        viewState at180;
        ASSERT_FALSE(makeModel(m.name, m.params, at180.a));
        at180.incident = 50;
        at180.cut = 25;
        at180.cone = 40;
        session ses(1);
        const table cut180 = cutTable(at180, ses, 1);
        const table cyl180 = cylinderTable(at180, ses, 0.5);
        for (const float phi : {0.0f, 37.0f, -400.0f}) {
            SCOPED_TRACE(testing::Message() << m.name << " at azimuth " << phi);
            viewState s = at180;
            s.azimuth = phi;
            for (int which = 0; which < 2; ++which) {
                const table& base = which == 0 ? cut180 : cyl180;
                const table t = which == 0 ? cutTable(s, ses, 1) : cylinderTable(s, ses, 0.5);
                ASSERT_EQ(t.rows(), base.rows());
                EXPECT_EQ(t.columns[0], base.columns[0]);  // the same angles
                for (std::size_t r = 0; r < t.rows(); ++r) {
                    const std::string where =
                        (which == 0 ? "cut row " : "cylinder row ") + std::to_string(r);
                    const pVect want = turned(rowDirection(base, r), double(phi) - 180);
                    const pVect d = rowDirection(t, r);
                    EXPECT_NEAR(d.x, want.x, 2e-6) << where;
                    EXPECT_NEAR(d.y, want.y, 2e-6) << where;
                    EXPECT_EQ(d.z, want.z) << where;
                    expectSameValue((*t.column("value"))[r], (*base.column("value"))[r], where);
                }
            }
        }
    }
}

// The disk stays in the surface frame: at azimuth 90 the lobe lies where the lobe at 180 lies
// turned by -90 degrees, so a cell's value at 90 is the value at 180 of its direction turned
// back. Phong's lobe about the mirror direction shows it: evaluated afresh at the turned
// direction, and cell by cell where the square grid maps onto itself.
TEST(Azimuth, TheDiskTurnsWithTheLight) {
    viewState at180;
    ASSERT_FALSE(makeModel("phong", {{"n", 20}}, at180.a));
    at180.incident = 45;
    viewState at90 = at180;
    at90.azimuth = 90;
    session ses(1);
    const table disk90 = diskTable(at90, ses);
    std::unique_ptr<brdf> m = at180.a.newInstance();
    const pVect L180 = plotDirections::incident(at180.geometry());
    std::size_t below = 0;
    for (std::size_t r = 0; r < disk90.rows(); ++r) {
        const pVect d = rowDirection(disk90, r);
        if ((*disk90.column("py"))[r] < 256) {
            ++below;
            EXPECT_LT(d.y, 0) << "row " << r << " carries its own direction";
        }
        pVect back = turned(d, 90);
        expectSameValue((*disk90.column("value"))[r], m->fr(L180, -back, pVect(0, 0, 1)),
                        "row " + std::to_string(r));
    }
    EXPECT_EQ(below, disk90.rows() / 2);

    // On a square panel the cell at (px, py) turned by a quarter is the cell at
    // (W - py, px) around the centre (256, 256): cell centres 4i + 2 map onto each other.
    const table disk180 = diskTable(at180, ses);
    std::map<std::pair<int, int>, float> value180;
    for (std::size_t r = 0; r < disk180.rows(); ++r)
        value180[{int((*disk180.column("px"))[r]), int((*disk180.column("py"))[r])}] =
            (*disk180.column("value"))[r];
    int matched = 0;
    for (std::size_t r = 0; r < disk90.rows(); ++r) {
        const int px = int((*disk90.column("px"))[r]), py = int((*disk90.column("py"))[r]);
        // Turned by 90 degrees about the centre: (x, y) -> (-y, x) from the centre.
        const auto it = value180.find({256 - (py - 256), 256 + (px - 256)});
        if (it == value180.end()) continue;
        ++matched;
        expectSameValue((*disk90.column("value"))[r], it->second,
                        "cell " + std::to_string(px) + ", " + std::to_string(py));
    }
    EXPECT_GT(matched, 6000);
}

}  // namespace
