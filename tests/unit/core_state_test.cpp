// The typed core: materials made from typed pairs with --param's checks, the state's ranges, and
// the views' tables in the very directions and values the views form.

#include <gtest/gtest.h>

#include <cmath>

#include "core/material.h"
#include "core/state.h"
#include "core/views.h"

namespace {

TEST(CoreMaterial, ParametersAreCheckedAndHeldAsTheNearestFloat) {
    material m;
    ASSERT_FALSE(makeModel("ggx", {{"alpha", 0.3}, {"Kd", 0.25}}, m));
    EXPECT_EQ(m.name(), "ggx");
    const std::vector<float> v = m.values();
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_EQ(v[2], 0.3f);  // the double 0.3 rounded once to float

    struct bad {
        const char* model;
        std::vector<namedValue> params;
        fieldError::kind what;
        const char* field;
    };
    const bad cases[] = {
        {"ggx", {{"alpha", 2}}, fieldError::kind::outOfRange, "alpha"},
        {"ggx", {{"beta", 1}}, fieldError::kind::unknown, "beta"},
        {"phong", {{"n", 2.5}}, fieldError::kind::notInteger, "n"},
        {"phong", {{"Kd", 0.7}, {"Ks", 0.5}}, fieldError::kind::clamped, "Ks"},
        {"cook-torrance", {{"Fo", 0.1}, {"F0", 0.2}}, fieldError::kind::givenTwice, "Fo"},
        {"glass", {}, fieldError::kind::choice, "model"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.field);
        material out;
        const std::optional<fieldError> e = makeModel(c.model, c.params, out);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->what, c.what);
        EXPECT_EQ(e->field, c.field);
    }
    // The range's ends as the messages state them, a bound that depends on another included.
    material out;
    const std::optional<fieldError> e = makeModel("phong", {{"Kd", 0.7}, {"Ks", 0.5}}, out);
    EXPECT_EQ(e->highest, "1 - Kd");
    EXPECT_EQ(e->changedTo, "0.3");
    const std::optional<fieldError> a = makeModel("ggx", {{"alpha", 2}}, out);
    EXPECT_EQ(a->lowest, "0.001");
    EXPECT_EQ(a->highest, "1");
}

TEST(CoreMaterial, WithParamsReplacesOnlyWhatIsGiven) {
    material m, n;
    ASSERT_FALSE(makeModel("ggx", {{"alpha", 0.3}}, m));
    ASSERT_FALSE(m.withParams({{"Kd", 0.1}}, n));
    EXPECT_EQ(n.values()[0], 0.1f);
    EXPECT_EQ(n.values()[2], 0.3f);
    EXPECT_EQ(m.values()[0], 0.6f);  // the first is unchanged
}

TEST(CoreState, StartsAtTheViewersStateAndValidatesEveryField) {
    viewState s;
    EXPECT_FALSE(s.validate());
    EXPECT_EQ(s.a.name(), "phong");
    s.incident = 95;
    const std::optional<fieldError> e = s.validate();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->field, "incident");
    EXPECT_EQ(e->lowest, "0");
    EXPECT_EQ(e->highest, "90");
    s.incident = 45;
    s.width = 63;
    EXPECT_EQ(s.validate()->field, "size");
}

// The environment's fields: the source's forms are checked without reading anything, a file is
// read by loadEnvironmentOf alone, and its failure is a file error naming it.
TEST(CoreState, EnvironmentFieldsAreCheckedAndTheFileReadApart) {
    struct entry {
        const char* environment;
        int spp;
        fieldError::kind what;  // unknown: no error
        const char* field;
    };
    const entry cases[] = {
        {"none", 64, fieldError::kind::unknown, ""},
        {"default", 1, fieldError::kind::unknown, ""},
        {"constant:0", 1 << 20, fieldError::kind::unknown, ""},
        {"constant:2.5", 64, fieldError::kind::unknown, ""},
        {"sky.hdr", 64, fieldError::kind::unknown, ""},  // not read here
        {"sky.exr", 64, fieldError::kind::unknown, ""},
        {"constant:-1", 64, fieldError::kind::outOfRange, "environment"},
        {"constant:inf", 64, fieldError::kind::outOfRange, "environment"},
        {"constant:", 64, fieldError::kind::outOfRange, "environment"},
        {"sky.png", 64, fieldError::kind::choice, "environment"},
        {".hdr", 64, fieldError::kind::choice, "environment"},
        {"none", 0, fieldError::kind::outOfRange, "spp"},
        {"none", (1 << 20) + 1, fieldError::kind::outOfRange, "spp"},
    };
    for (const entry& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + std::to_string(c.spp));
        viewState s;
        s.environment = c.environment;
        s.spp = c.spp;
        const std::optional<fieldError> e = s.validate();
        if (c.what == fieldError::kind::unknown) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->what, c.what);
        EXPECT_EQ(e->field, c.field);
    }
    viewState s;
    s.environment = "/nonexistent/sky.hdr";
    const std::optional<fieldError> e = loadEnvironmentOf(s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->what, fieldError::kind::file);
    EXPECT_NE(e->detail.find("/nonexistent/sky.hdr"), std::string::npos) << e->detail;
    EXPECT_FALSE(s.envMap);
    s.environment = "constant:2";
    ASSERT_FALSE(loadEnvironmentOf(s));
    const double up[3] = {0, 1, 0};
    EXPECT_EQ(s.envMap->radiance(up).g, 2);
    // A turn of the state turns the map it lights with, and a whole turn is none.
    s.environment = "default";
    ASSERT_FALSE(loadEnvironmentOf(s));
    s.envRotate = 360 * 3 + 40;
    EXPECT_DOUBLE_EQ(turnedEnvironment(s)->rotation(), 40);
    s.environment = "none";
    ASSERT_FALSE(loadEnvironmentOf(s));
    EXPECT_FALSE(s.envMap);
}

// The cut table's values are fr * scale at the light and the listed directions, evaluated on
// any number of threads alike.
TEST(CoreViews, TablesHoldTheModelsValuesAtTheirDirections) {
    viewState s;
    ASSERT_FALSE(makeModel("ggx", {{"alpha", 0.2}}, s.a));
    s.incident = 40;
    s.scale = 2;
    session one(1), all(0);
    const table t = cutTable(s, one);
    ASSERT_EQ(t.rows(), 91u);
    EXPECT_EQ(t.names, (std::vector<std::string>{"angle_deg", "x", "y", "z", "value"}));
    const pVect L = plotDirections::incident(s.geometry());
    std::unique_ptr<brdf> m = s.a.newInstance();
    for (std::size_t r = 0; r < t.rows(); r += 9) {
        pVect d((*t.column("x"))[r], (*t.column("y"))[r], (*t.column("z"))[r]);
        EXPECT_EQ((*t.column("value"))[r], m->fr(L, -d, pVect(0, 0, 1)) * 2.0f);
    }
    EXPECT_EQ(cutTable(s, all).columns, t.columns);
    // A second material doubles the value columns; the disk's rows are its cells.
    s.b = s.a;
    const table two = diskTable(s, one);
    EXPECT_TRUE(two.column("value_a") && two.column("value_b"));
    EXPECT_EQ(two.rows(), one.diskCells(s.geometry()).size());
}

}  // namespace
