// The parameter declarations: the bounds, boxes and range texts they state, the rules a declared
// model takes from them, and, for the viewer's four models, that each declaration says what the
// model's own clamps do. The generic cases run on every model of testedModels(): the library's
// and a fixture added to it as a one-file model is.

#include "brdf/params.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "brdf/cook_torrance.h"
#include "brdf/registry.h"
#include "support/fixture_model.h"

namespace {

// A model whose declaration is built at run time, as a model read from a file builds one: three
// values, the second bounded by the first, the third an integer exponent.
class runTimeModel : public declaredBrdf {
  public:
    float values[3] = {0.1f, 0.5f, 50};
    modelParams decl;

    runTimeModel() {
        decl.name = "fixture";
        decl.label = "Fix";
        for (int i = 0; i < 3; ++i) {
            paramDecl p;
            p.get = [i](const brdf& b) { return static_cast<const runTimeModel&>(b).values[i]; };
            p.set = [i](brdf& b, float v) { static_cast<runTimeModel&>(b).values[i] = v; };
            decl.params.push_back(p);
        }
        paramDecl& a = decl.params[0];
        a.name = "a";
        a.aliases = {"A"};
        a.lowest = 0.001f;
        a.highest = 1;
        a.keyStep = 0.005f;
        paramDecl& b = decl.params[1];
        b.name = "b";
        b.lowest = 0;
        b.highest = paramBound(1, {{0, -1}});
        paramDecl& n = decl.params[2];
        n.name = "n";
        n.lowest = 0;
        n.highest = 1e6f;
        n.keyStep = 2;
        n.kind = paramKind::integer;
    }
    float fr(pVect, pVect, pVect) override { return 0; }
    const modelParams* params() const override { return &decl; }
};

// Every library declaration is sound, and each fault a declaration built at run time may have is
// named.
TEST(ParamDeclaration, ProblemsOfADeclarationAreNamed) {
    for (const offeredModel& m : testedModels())
        EXPECT_EQ(declarationProblem(*m.params), "") << m.params->name;
    const struct {
        const char* fault;
        std::function<void(modelParams&)> make;
    } cases[] = {
        {"twice", [](modelParams& d) { d.params[1].aliases = {"A"}; }},
        {"empty name", [](modelParams& d) { d.params[2].name = ""; }},
        {"read or write", [](modelParams& d) { d.params[0].set = nullptr; }},
        {"key step", [](modelParams& d) { d.params[2].keyStep = 0; }},
        {"later parameter",
         [](modelParams& d) {
             d.params[0].highest = paramBound(1, {{1, -1}});
         }},
        {"empty", [](modelParams& d) { d.params[0].lowest = 2; }},
        {"outside its range", [](modelParams& d) { d.params[2].start = -2; }},
        // b's box is [0, 0.999], but at a's start of 0.9 its bound 1 - a is 0.1.
        {"at the other start values", [](modelParams& d) { d.params[0].start = 0.9f; }},
    };
    for (const auto& c : cases) {
        runTimeModel m;
        m.decl.params[0].start = 0.1f;
        m.decl.params[1].start = 0.5f;
        m.decl.params[2].start = 50;
        EXPECT_EQ(declarationProblem(m.decl), "");
        c.make(m.decl);
        const std::string problem = declarationProblem(m.decl);
        EXPECT_NE(problem.find(c.fault), std::string::npos) << c.fault << ": " << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
}

TEST(ParamDeclaration, BoxesAndRangeTextsFollowTheBounds) {
    runTimeModel m;
    EXPECT_EQ(m.decl.indexOf("a"), 0);
    EXPECT_EQ(m.decl.indexOf("A"), 0) << "an alias names the same parameter";
    EXPECT_EQ(m.decl.indexOf("c"), -1);
    // b <= 1 - a over a in [0.001, 1]: at most 0.999, at least 0.
    const paramInterval b = paramBox(m.decl, 1);
    EXPECT_EQ(b.lowest, 0.0f);
    EXPECT_EQ(b.highest, 1 - 0.001f);
    EXPECT_EQ(paramRangeText(m.decl, 0), "[0.001, 1]");
    EXPECT_EQ(paramRangeText(m.decl, 1), "[0, 1 - a]");
    EXPECT_EQ(paramRangeText(m.decl, 2), "an integer in [0, 1000000]");
    m.decl.params[0].highest = FLT_MAX;
    EXPECT_EQ(paramRangeText(m.decl, 0), "at least 0.001");
    m.decl.params[1].highest = paramBound(0, {{0, 0.5f}});
    EXPECT_EQ(paramRangeText(m.decl, 1), "[0, 0.5 a]");
    m.decl.params[0].range = "as the model says";
    EXPECT_EQ(paramRangeText(m.decl, 0), "as the model says");
}

// One key press is one declared step; then every bound applies, in declaration order, so b
// follows a down when a rises past 1 - b.
TEST(ParamDeclaration, KeysStepByTheDeclaredStepAndTheBoundsApplyInOrder) {
    runTimeModel m;
    m.changeParam(1, keyStepUnit);
    EXPECT_EQ(m.values[0], 0.1f + 0.005f);
    m.changeParam(3, -keyStepUnit);
    EXPECT_EQ(m.values[2], 48.0f);
    m.values[0] = 0.7f;
    m.changeParam(0, keyStepUnit) /* no parameter 0: clamps only */;
    EXPECT_EQ(m.values[0], 0.7f);
    EXPECT_EQ(m.values[1], 1 - 0.7f);
    m.values[0] = 0;
    m.values[2] = 2e6f;
    m.changeParam(9, keyStepUnit);
    EXPECT_EQ(m.values[0], 0.001f);
    EXPECT_EQ(m.values[2], 1e6f);
    m.resetParam(1);
    EXPECT_EQ(m.values[0], 0.001f) << "reset goes to the lowest value of the box";
    EXPECT_EQ(m.nbParam(), 3);
}

TEST(ParamDeclaration, TheParameterLineShowsOneKeyStepOfEachValue) {
    runTimeModel m;
    m.values[2] = 1e6f;
    EXPECT_STREQ(m.paramValues(), "Fix : a=0.100   b=0.50   n=1000000");
}

// The viewer's four keep their own clamps; their declarations must state exactly the values
// those clamps keep: each end of each box survives the clamps, the float just past it does not.
// (Ends without a clamp, Cook-Torrance's m above and Phong's n above 2^24, are not tested.)
TEST(ParamDeclaration, TheFourDeclareWhatTheirClampsKeep) {
    for (const offeredModel& entry : libraryModels()) {
        const modelParams& decl = *entry.params;
        if (decl.name != "lambert" && decl.name != "phong" && decl.name != "cook-torrance" &&
            decl.name != "oren-nayar")
            continue;
        for (std::size_t i = 0; i < decl.params.size(); ++i) {
            const paramDecl& p = decl.params[i];
            SCOPED_TRACE(decl.name + " " + p.name);
            const paramInterval box = paramBox(decl, i);
            const float step = p.kind == paramKind::integer ? 1.0f : 0.0f;
            struct end {
                float value;
                bool kept;
            };
            std::vector<end> ends = {
                {box.lowest, true},
                {step ? box.lowest - step : std::nextafter(box.lowest, -1.f), false}};
            if (box.highest < FLT_MAX && p.kind != paramKind::integer) {
                ends.push_back({box.highest, true});
                ends.push_back({std::nextafter(box.highest, 2.f), false});
            }
            for (const end& e : ends) {
                auto model = entry.make();
                // A bound on an earlier parameter is widest at that parameter's own lowest.
                for (const auto& t : p.highest.terms)
                    decl.params[t.param].set(*model, paramBox(decl, t.param).lowest);
                p.set(*model, e.value);
                const float held = p.get(*model);
                model->changeParam(0, 0);
                if (e.kept)
                    EXPECT_EQ(p.get(*model), held) << e.value;
                else
                    EXPECT_FALSE(p.get(*model) == held) << e.value;
            }
        }
    }
}

// The start values declared are the models' own, and set/get are inverse in the user's units:
// Cook-Torrance's Fo is given as the reflectance and held as its root.
TEST(ParamDeclaration, StartValuesAndUnitsAreTheModels) {
    for (const offeredModel& entry : testedModels()) {
        auto model = entry.make();
        for (const paramDecl& p : entry.params->params) {
            SCOPED_TRACE(entry.params->name + " " + p.name);
            EXPECT_NEAR(p.get(*model), p.start, 1e-6 * p.start);
        }
    }
    auto cook = findLibraryModel("cook-torrance")->make();
    const modelParams& decl = *cook->params();
    decl.params[decl.indexOf("F0")].set(*cook, 0.25f);
    EXPECT_EQ(static_cast<rCook&>(*cook).sqrtFo, 0.5f);
    EXPECT_STREQ(cook->paramValues(), "CookT : Kd=0.60   Fo=0.25   m=0.09");
}

// What the models listing and page print: every model says what it computes and where it comes
// from, and every parameter its unit and meaning; names are unique across the registry.
TEST(ModelRegistry, EveryModelDeclaresItsFormulaSourceAndUnits) {
    std::vector<std::string> names;
    for (const offeredModel& m : testedModels()) {
        const modelParams& d = *m.params;
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(d.label.empty());
        EXPECT_FALSE(d.formula.empty());
        EXPECT_NE(d.formula.find("fr"), std::string::npos) << "the formula states fr itself";
        EXPECT_FALSE(d.source.empty());
        EXPECT_EQ(d.source.find('\n'), std::string::npos);
        for (const paramDecl& p : d.params) {
            EXPECT_FALSE(p.unit.empty()) << p.name;
            EXPECT_FALSE(p.description.empty()) << p.name;
            EXPECT_EQ(p.description.find("unitless"), std::string::npos)
                << p.name << ": the unit is stated once, in unit";
        }
        for (const std::string& n : names) EXPECT_NE(n, d.name) << "offered twice";
        names.push_back(d.name);
        EXPECT_EQ(m.make()->params(), m.params) << "the made model answers with its declaration";
    }
}

// The viewer's four open the cycle, as its keys 1 to 4 expect; a registry made as the library's
// plus one more keeps the library's order and finds the new one by name.
TEST(ModelRegistry, TheLibrarysOrderAndOneMoreModel) {
    const char* const viewers[] = {"lambert", "phong", "cook-torrance", "oren-nayar"};
    ASSERT_GE(libraryModels().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(libraryModels().models()[i].params->name, viewers[i]);
    const modelRegistry& tested = testedModels();
    ASSERT_EQ(tested.size(), libraryModels().size() + 1);
    for (std::size_t i = 0; i < libraryModels().size(); ++i)
        EXPECT_EQ(tested.models()[i].params, libraryModels().models()[i].params);
    EXPECT_EQ(findLibraryModel("fixture"), nullptr) << "the library itself is unchanged";
    const offeredModel* fixture = tested.find("fixture");
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(fixture->params, &rFixture::declaration());
    EXPECT_EQ(tested.find("ggx")->params, findLibraryModel("ggx")->params);
    EXPECT_EQ(tested.find("nothing"), nullptr);
}

// A one-file model's rules come from its declaration: its starts are its members' initialisers,
// a key press moves n by its own step of 0.5, and Ks follows 1 - Kd down when Kd rises past it.
TEST(ModelRegistry, AOneFileModelStepsAndClampsAsDeclared) {
    rFixture m;
    const modelParams& d = rFixture::declaration();
    EXPECT_EQ(d.params[0].start, 0.3f);
    EXPECT_EQ(d.params[1].start, 0.2f);
    EXPECT_EQ(d.params[2].start, 4.0f);
    EXPECT_EQ(d.indexOf("exponent"), 2);
    m.changeParam(3, -keyStepUnit);
    EXPECT_EQ(m.n, 3.5f);
    m.Kd = 0.9f;
    m.changeParam(1, keyStepUnit);
    EXPECT_EQ(m.Kd, 0.9f + 0.01f);
    EXPECT_EQ(m.Ks, 1 - m.Kd);
    EXPECT_STREQ(m.paramValues(), "Fixt : Kd=0.91   Ks=0.09   n=3.5");
    m.resetParam(2);
    EXPECT_EQ(m.Ks, 0.0f);
    EXPECT_EQ(m.threads(), frThreads::any);
}

}  // namespace
