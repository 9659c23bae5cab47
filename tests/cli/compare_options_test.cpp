// Material B and the display options as the command line gives them, and the samples they
// produce: the data columns against the formulas for Lambert's constant fr, B
// equal to A giving equal columns, and B read from a measured file.

#include "cli/compare_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brdf/measured.h"
#include "cli/samples_csv.h"
#include "cli/state_options.h"
#include "cli/state_values.h"
#include "core/views.h"
#include "parse_state.h"
#include "support/merl_writer.h"

namespace {

using parsed = parsedState;

// The viewers made, kept so that stateOf can hand out references.
std::vector<std::shared_ptr<camera>> viewers;

// Keeps a share of each viewer that was made, so a reference to it stays valid after the parsed
// result is gone. A failed parse has no viewer and adds nothing.
parsed parse(std::vector<std::string> args) {
    parsed out = parseState(std::move(args));
    if (out.cam) viewers.push_back(out.cam);
    return out;
}

// A reference cannot be null, so a failed parse is first recorded with its message and then ends
// the test by throwing.
camera& stateOf(const std::vector<std::string>& args) {
    const parsed p = parse(args);
    EXPECT_TRUE(p.cam) << p.error;
    if (!p.cam) throw std::runtime_error(p.error);
    return *p.cam;
}

// The core state the options describe, as samples makes it.
viewState coreStateOf(const std::vector<std::string>& args) {
    const parsed p = parse(args);
    viewState s;
    std::string error;
    // The && keeps viewStateOf from running when the parse gave no viewer. After a failure the
    // test goes on with whatever s holds, so later mismatches may only follow from this one.
    EXPECT_TRUE(p.cam && viewStateOf(p.args, *p.files, s, error)) << p.error << error;
    return s;
}

// Uses a new session for each call, so one table cannot reuse anything kept from another.
std::string cutCsv(const viewState& s) {
    session ses;
    return csvText(cutTable(s, ses));
}

// The rows of a CSV as numbers, after its header.
std::vector<std::vector<double>> rows(const std::string& csv, std::string& header) {
    // Takes the first line as the header and splits the others at commas, with no handling of
    // quotes.
    std::istringstream in(csv);
    std::getline(in, header);
    std::vector<std::vector<double>> out;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) {
            // Cells are read as float32 and then widened, so comparisons see float precision.
            // from_chars leaves v alone when it fails, so an empty or non-numeric cell counts as
            // 0.
            float v = 0;
            std::from_chars(cell.data(), cell.data() + cell.size(), v);
            cells.push_back(v);
        }
        out.push_back(cells);
    }
    return out;
}

const double pi = 3.141592653589793;
// About 0.19099. It must follow the Kd a Lambert model starts with, because the cases that use it
// set no parameter for A.
const double lambertFr = 0.6 / pi;  // the start Kd over pi

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

// Each case lists its extra columns in file order, each with a formula of z. The header is built
// from the names and the rows are checked against the formulas, so a missing, extra or reordered
// column fails as well.
TEST(CompareOptions, DataColumnsHoldPhysicalValuesWhateverTheDisplay) {
    // Lambert's fr is Kd / pi everywhere: every column's value follows from the row's z alone.
    struct column {
        const char* name;
        double (*value)(double z);  // z: the row's outgoing cosine
    };
    const auto plain = [](double) { return lambertFr; };
    // The clamp makes the weight 0 where rounding leaves z slightly negative at the horizon.
    const auto cosOut = [](double z) { return lambertFr * std::max(z, 0.0); };
    // The incident direction is fixed over a cut, so its cosine is one factor for all rows: cos 60
    // is 0.5, giving about 0.0955. The scale does enter the data, unlike the log: 3 * 0.19099 is
    // about 0.573.
    const struct {
        std::vector<std::string> args;
        std::vector<column> columns;
    } cases[] = {
        {{"--weight", "cos-out"}, {{"value", plain}, {"value_cos_out", cosOut}}},
        {{"--weight", "cos-in", "--incident", "60"},
         {{"value", plain}, {"value_cos_in", [](double) { return lambertFr * 0.5; }}}},
        // The log display maps pictures only: the file holds fr itself.
        {{"--weight", "none", "--log"}, {{"value", plain}}},
        {{"--log", "--scale", "3", "--weight", "cos-out"},
         {{"value", [](double) { return 3 * lambertFr; }},
          {"value_cos_out", [](double z) { return 3 * lambertFr * std::max(z, 0.0); }}}},
        {{"--compare-model", "lambert", "--compare-param", "Kd=0.3", "--weight", "cos-out",
          "--log"},
         {{"value_a", plain},
          {"value_b", [](double) { return 0.3 / pi; }},
          {"value_a_cos_out", cosOut},
          {"value_b_cos_out", [](double z) { return 0.3 / pi * std::max(z, 0.0); }}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Sets A's model in every case; the --compare options still describe B alone.
        args.insert(args.end(), {"--model", "lambert"});
        SCOPED_TRACE(joined(args));
        std::string header, want = "angle_deg,x,y,z";
        for (const column& col : c.columns) want += std::string(",") + col.name;
        const auto table = rows(cutCsv(coreStateOf(args)), header);
        EXPECT_EQ(header, want);
        // Also keeps the loop below from passing on an empty table.
        ASSERT_EQ(table.size(), 91u);
        for (const auto& row : table) {
            ASSERT_EQ(row.size(), 4 + c.columns.size());
            for (std::size_t i = 0; i < c.columns.size(); ++i) {
                // Columns 0 to 3 are the angle and x, y, z, so row[3] is the cosine and the data
                // start at index 4.
                const double v = c.columns[i].value(row[3]);
                // The relative part allows for float32 rounding, the absolute part for rows where
                // v is 0. For v = 0.19099 the limit is about 3.9e-8.
                EXPECT_NEAR(row[4 + i], v, 2e-7 * v + 1e-9)
                    << c.columns[i].name << " at " << row[0] << " degrees";
            }
        }
    }
}

// Compares the columns exactly, without a tolerance, since equal models with equal parameters
// should go through the same arithmetic. States without --model rely on the viewer starting with
// Phong as A.
TEST(CompareOptions, BEqualToAGivesEqualColumns) {
    const std::vector<std::vector<std::string>> states = {
        {"--compare-model", "phong"},
        {"--model", "lambert", "--compare-model", "lambert", "--weight", "cos-out"},
        {"--model", "cook-torrance", "--compare-model", "cook-torrance", "--log", "--incident",
         "70"},
        {"--model", "oren-nayar", "--compare-model", "oren-nayar", "--weight", "cos-in"},
        {"--param", "n=7", "--compare-param", "n=7", "--compare-model", "phong", "--param",
         "Kd=0.2", "--compare-param", "Kd=0.2"},
    };
    for (const auto& args : states) {
        SCOPED_TRACE(joined(args));
        const viewState s = coreStateOf(args);
        session ses;
        // All three tables are made from one session before the loop starts, so this also covers a
        // session reused across kinds of table.
        for (const std::string& csv : {csvText(cutTable(s, ses)), csvText(cylinderTable(s, ses)),
                                       csvText(diskTable(s, ses))}) {
            std::string header;
            const auto table = rows(csv, header);
            EXPECT_NE(header.find(",value_a,value_b"), std::string::npos) << header;
            ASSERT_FALSE(table.empty());
            // Two columns of zeros would be equal too; at least one value must differ from 0 for
            // the comparison to mean something.
            bool someNonZero = false;
            for (const auto& row : table) {
                ASSERT_GE(row.size(), 2u);
                // The last two columns are the A and B pair: the weighted values when a weight is
                // given, the plain ones otherwise. The size check above keeps size() - 2 from
                // wrapping round.
                EXPECT_EQ(row[row.size() - 2], row.back());
                someNonZero = someNonZero || row.back() != 0;
            }
            EXPECT_TRUE(someNonZero);
        }
    }
}

TEST(CompareOptions, BIsAModelOfItsOwnWithItsOwnParameters) {
    // The parameters may come before the model; A keeps its start exponent.
    const camera& cam = stateOf({"--compare-param", "n=200", "--compare-model", "phong"});
    ASSERT_NE(cam.display.compare, nullptr);
    // B must be a separate object even when both are Phong, or setting n for B would change A.
    EXPECT_NE(cam.display.compare, static_cast<brdf*>(cam.phong));
    const auto* b = dynamic_cast<const rPhong*>(cam.display.compare);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->n, 200);
    // Reads the start exponent from a fresh viewer, so the test holds no copy of that number.
    EXPECT_EQ(cam.phong->n, camera(1024, 512, camera::withoutGpu()).phong->n);
    EXPECT_EQ(cam.display.compareLabel, nullptr) << "the parameter line names the model";
    // Lambert against Phong: value_b is Lambert's Kd / pi at every row.
    std::string header;
    // Index 5 is value_b, after the four position columns and value_a. The expected value is about
    // 0.0955, where neighbouring float32 values lie about 7.5e-9 apart, so 1e-8 allows little more
    // than one step.
    for (const auto& row :
         rows(cutCsv(coreStateOf({"--compare-model", "lambert", "--compare-param", "Kd=0.3"})),
              header))
        EXPECT_NEAR(row[5], 0.3 / pi, 1e-8);
    // Nothing on: no B, no mapping.
    EXPECT_FALSE(stateOf({}).display.anyOn());
}

// All the listed words must appear in the message, so a user learns both the option at fault and
// what it needs or accepts. The x.binary case names a file the test never writes: the clash with
// --compare-model has to be reported as such, not as a failure to read.
TEST(CompareOptions, BadCombinationsAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> words;
    } cases[] = {
        {{"--compare-param", "n=3"}, {"--compare-param", "needs --compare-model"}},
        {{"--compare-model", "blinn"},
         {"--compare-model", "lambert|phong|cook-torrance|oren-nayar"}},
        {{"--compare-model", "cook-torrance", "--compare-param", "m=0.001"},
         {"m", "at least 0.01"}},
        {{"--compare-model", "phong", "--compare-param", "n=2", "--compare-param", "n=3"},
         {"given twice"}},
        {{"--compare-channel", "g"}, {"--compare-channel", "needs --compare-merl"}},
        {{"--compare-model", "phong", "--compare-merl", "x.binary"}, {"give one of them"}},
        {{"--weight", "cos"}, {"--weight", "none|cos-out|cos-in"}},
        {{"--compare-model", "phong", "--compare-model", "phong"}, {"compare-model"}},
    };
    for (const auto& c : cases) {
        const parsed p = parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(p.cam, nullptr);
        EXPECT_NE(p.status.what, stateStatus::kind::failure) << "the command line alone is wrong";
        for (const char* w : c.words) EXPECT_NE(p.error.find(w), std::string::npos) << p.error;
    }
}

TEST(CompareOptions, MeasuredBFromAFileAndAFileThatCannotBeRead) {
    // Must outlive every use of the paths below, since the files go with the directory.
    merlWriter::tempDir dir;
    // Every bin 0.1 1/sr in green (0.2 in the others): the green channel reads 0.1 everywhere.
    const std::string path = dir.file("flat.binary");
    ASSERT_TRUE(
        merlWriter::writeFile(path, merlWriter::fileBytes(merlWriter::storedFromBrdf(
                                        [](int, int, int, int c) { return c == 1 ? 0.1 : 0.2; }))));
    // The channel is given before the file on purpose: the order on the line must not matter.
    const camera& cam = stateOf({"--compare-channel", "g", "--compare-merl", path});
    const auto* b = dynamic_cast<const rMeasured*>(cam.display.compare);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->channel(), merlChannel::green);
    EXPECT_STREQ(cam.display.compareLabel, measuredLabel);
    std::string header;
    session ses;
    // Green alone reads 0.1, while the luminance of the same file would be 0.12848, so this also
    // shows that the channel reached B.
    for (const auto& row :
         rows(csvText(cylinderTable(coreStateOf({"--compare-channel", "g", "--compare-merl", path}),
                                    ses)),
              header))
        EXPECT_NEAR(row[5], 0.1, 1e-7);

    // The file as A, an analytic B beside it: both columns, whichever material is measured.
    const camera& measuredA =
        stateOf({"--merl", path, "--compare-model", "lambert", "--compare-param", "Kd=0.3"});
    ASSERT_NE(measuredA.display.compare, nullptr);
    // The luminance, since no channel is given for A: 0.04252 + 0.07152 + 0.01444 = 0.12848.
    const double lum = 0.2126 * 0.2 + 0.7152 * 0.1 + 0.0722 * 0.2;
    const auto cut = rows(cutCsv(coreStateOf({"--merl", path, "--compare-model", "lambert",
                                              "--compare-param", "Kd=0.3"})),
                          header);
    EXPECT_EQ(header, "angle_deg,x,y,z,value_a,value_b,measured_a");
    // Writing k + 1 < size() instead of k < size() - 1 keeps an empty table from wrapping the
    // unsigned size.
    for (std::size_t k = 1; k + 1 < cut.size(); ++k) {  // the ends lie on the horizon
        EXPECT_NEAR(cut[k][4], lum, 1e-6) << k;
        EXPECT_NEAR(cut[k][5], 0.3 / 3.141592653589793, 1e-6) << k;
        EXPECT_EQ(cut[k][6], 1) << "every bin of the file is measured";
    }

    // One file as A and as B is read once: both channels' models share its table.
    const camera& both =
        stateOf({"--merl", path, "--compare-merl", path, "--compare-channel", "r"});
    const auto* a = dynamic_cast<const rMeasured*>(both.currentModel);
    const auto* bRed = dynamic_cast<const rMeasured*>(both.display.compare);
    ASSERT_TRUE(a && bRed);
    // Compares addresses, not contents: two separate reads of the file would hold equal tables and
    // still fail here.
    EXPECT_EQ(&a->table(), &bRed->table());

    const std::string bad = dir.file("short.binary");
    // A hundred zero bytes are too short for a measured file, but the file exists and opens, so
    // the refusal must come from its contents.
    ASSERT_TRUE(merlWriter::writeFile(bad, std::vector<unsigned char>(100, 0)));
    const parsed p = parse({"--compare-merl", bad});
    EXPECT_EQ(p.cam, nullptr);
    EXPECT_EQ(p.status.what, stateStatus::kind::failure)
        << "an unreadable file is a failure, not a usage error";
    EXPECT_NE(p.error.find("short.binary"), std::string::npos) << p.error;
}

}  // namespace
