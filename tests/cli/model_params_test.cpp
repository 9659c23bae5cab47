// --model, --param and --compare-param for every offered model, driven by the models' own
// declarations: one table of what each declared parameter accepts and refuses. The fixture
// model joins the offered models here, as a model read from a file does, so that the cases run
// on a one-file model no program offers as well (and every other test of this program sees it
// in the cycle).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "math/number_text.h"
#include "cli/state_options.h"
#include "parse_state.h"
#include "support/fixture_model.h"

namespace {

[[maybe_unused]] const bool fixtureOffered = [] {
    offeredModels().push_back(offer<rFixture>());
    return true;
}();

// The value at an end of parameter i's box and the value just past it, as command-line text.
struct endValue {
    std::string inside, outside;
};

std::vector<endValue> endsOf(const modelParams& decl, std::size_t i) {
    const paramDecl& p = decl.params[i];
    const paramInterval box = paramBox(decl, i);
    std::vector<endValue> ends;
    if (p.kind == paramKind::integer) {
        const long long lo = static_cast<long long>(box.lowest);
        const long long hi = static_cast<long long>(box.highest);
        ends.push_back({std::to_string(lo), std::to_string(lo - 1)});
        ends.push_back({std::to_string(hi), std::to_string(hi + 1)});
        return ends;
    }
    ends.push_back({floatText(box.lowest), floatText(std::nextafter(box.lowest, -FLT_MAX))});
    if (box.highest < FLT_MAX)
        ends.push_back({floatText(box.highest), floatText(std::nextafter(box.highest, FLT_MAX))});
    return ends;
}

// The other parameters at the values that leave parameter i its whole box, given before it: the
// parameters its upper bound refers to, and those whose upper bound refers to it, at their
// lowest (every dependent bound of a declaration here falls as the other parameter rises).
std::vector<std::string> widening(const modelParams& decl, std::size_t i, const char* option) {
    std::vector<std::string> args;
    const auto lowest = [&](std::size_t j) {
        args.insert(args.end(),
                    {option, decl.params[j].name + "=" + floatText(paramBox(decl, j).lowest)});
    };
    for (const auto& t : decl.params[i].highest.terms) lowest(t.param);
    for (std::size_t j = 0; j < decl.params.size(); ++j)
        for (const auto& t : decl.params[j].highest.terms)
            if (t.param == i) lowest(j);
    return args;
}

TEST(ModelParams, EveryModelStartsAtItsDeclaredValues) {
    for (const offeredModel& m : offeredModels()) {
        SCOPED_TRACE(m.params->name);
        const parsedState p = parseState({"--model", m.params->name});
        ASSERT_TRUE(p.cam) << p.error;
        ASSERT_EQ(p.cam->currentModel->params(), m.params);
        for (const paramDecl& d : m.params->params)
            EXPECT_NEAR(d.get(*p.cam->currentModel), d.start, 1e-6 * d.start) << d.name;
    }
}

// Each end of each declared box is accepted as given, the number just past it refused with the
// model, the parameter and the range named, text that is no number called malformed; the same
// for B through --compare-param.
TEST(ModelParams, EachParameterTakesItsBoxAndNothingPastIt) {
    for (const offeredModel& m : offeredModels()) {
        const modelParams& decl = *m.params;
        for (std::size_t i = 0; i < decl.params.size(); ++i) {
            const paramDecl& d = decl.params[i];
            for (const endValue& e : endsOf(decl, i)) {
                SCOPED_TRACE(decl.name + " " + d.name + " " + e.inside + " / " + e.outside);
                std::vector<std::string> args = {"--model", decl.name};
                for (const std::string& a : widening(decl, i, "--param")) args.push_back(a);
                std::vector<std::string> good = args, bad = args;
                good.insert(good.end(), {"--param", d.name + "=" + e.inside});
                bad.insert(bad.end(), {"--param", d.name + "=" + e.outside});
                const parsedState ok = parseState(good);
                ASSERT_TRUE(ok.cam) << ok.error;
                float want = 0;
                ASSERT_TRUE(readFloat(e.inside, want));
                // A value held as its square root reads back to within a rounding.
                if (d.kind == paramKind::squareRoot)
                    EXPECT_NEAR(d.get(*ok.cam->currentModel), want, 2e-7);
                else
                    EXPECT_EQ(d.get(*ok.cam->currentModel), want);
                const parsedState refused = parseState(bad);
                EXPECT_EQ(refused.cam, nullptr);
                for (const std::string& w : {decl.name, d.name, paramRangeText(decl, i)})
                    EXPECT_NE(refused.error.find(w), std::string::npos) << refused.error;

                for (const char* text : {"", " ", "abc", "1,5"}) {
                    const parsedState m = parseState(
                        {"--model", decl.name, "--param", d.name + "=" + std::string(text)});
                    EXPECT_NE(m.error.find("malformed value for " + d.name), std::string::npos)
                        << m.error;
                }

                const parsedState b = parseState(
                    {"--compare-model", decl.name, "--compare-param", d.name + "=" + e.outside});
                EXPECT_EQ(b.cam, nullptr);
                EXPECT_NE(b.error.find("--compare-param"), std::string::npos) << b.error;
            }
        }
    }
}

// Aliases set the declared parameter; an unknown name lists the declared names.
TEST(ModelParams, AliasesAndUnknownNames) {
    for (const offeredModel& m : offeredModels()) {
        const modelParams& decl = *m.params;
        std::string names;
        for (const paramDecl& d : decl.params) {
            names += (names.empty() ? "" : ", ") + d.name;
            for (const std::string& alias : d.aliases) {
                SCOPED_TRACE(decl.name + " " + alias);
                const std::string value = floatText(d.start);
                const parsedState p =
                    parseState({"--model", decl.name, "--param", alias + "=" + value});
                ASSERT_TRUE(p.cam) << p.error;
                const parsedState twice =
                    parseState({"--model", decl.name, "--param", alias + "=" + value, "--param",
                                d.name + "=" + value});
                EXPECT_NE(twice.error.find("twice"), std::string::npos) << twice.error;
            }
        }
        const parsedState p = parseState({"--model", decl.name, "--param", "nosuch=1"});
        EXPECT_EQ(p.cam, nullptr);
        EXPECT_NE(p.error.find(names), std::string::npos) << p.error;
    }
}

}  // namespace
