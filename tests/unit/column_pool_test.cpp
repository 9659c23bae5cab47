// The storage of large table columns kept between tables (core/column_pool.h), and the disk's
// tables written over it: every value is the table's own, whatever the storage held before.

#include "core/column_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/material.h"
#include "core/state.h"
#include "core/views.h"

namespace {

TEST(ColumnPool, AColumnGivenBackIsTheStorageOfTheNextTakeItHolds) {
    const std::size_t n = std::size_t(1) << 20;
    std::vector<float> large = columnPool::take(n);
    ASSERT_EQ(large.size(), n);
    const float* storage = large.data();
    columnPool::give(std::move(large));
    // A shorter column fits in it; a longer one does not and is new storage.
    std::vector<float> shorter = columnPool::take(n - 5);
    EXPECT_EQ(shorter.size(), n - 5);
    EXPECT_EQ(shorter.data(), storage);
    std::vector<float> longer = columnPool::take(2 * n);
    EXPECT_EQ(longer.size(), 2 * n);
    EXPECT_NE(longer.data(), storage);
}

TEST(ColumnPool, ADiskOverKeptColumnsHasItsOwnValues) {
    viewState s;
    ASSERT_FALSE(makeModel("cook-torrance", {{"m", 0.3}}, s.a));
    s.b = s.a;
    s.weight = valueWeight::cosOut;
    s.scale = 2;
    // 600 cells across: some 283,000 rows, columns large enough to be kept.
    session first(1);
    const table t = diskTable(s, first, 600);
    ASSERT_GT(t.rows(), std::size_t(1) << 18);
    ASSERT_EQ(t.names, (std::vector<std::string>{"px", "py", "theta_rad", "phi_rad", "x", "y", "z",
                                                 "value_a", "value_b", "value_a_cos_out",
                                                 "value_b_cos_out"}));
    // Its columns given back full of NaN, as a reader that wrote over them would leave them.
    table spent = t;
    for (std::vector<float>& c : spent.columns) {
        std::fill(c.begin(), c.end(), std::numeric_limits<float>::quiet_NaN());
        columnPool::give(std::move(c));
    }
    session second(0);
    const table again = diskTable(s, second, 600);
    EXPECT_EQ(again.names, t.names);
    EXPECT_EQ(again.columns, t.columns);
    // The values are the model's at the rows' directions, worked out here on their own.
    const pVect L = plotDirections::incident(s.geometry());
    std::unique_ptr<brdf> m = s.a.newInstance();
    for (std::size_t r = 0; r < again.rows(); r += 997) {
        pVect d((*again.column("x"))[r], (*again.column("y"))[r], (*again.column("z"))[r]);
        const float fr = m->fr(L, -d, pVect(0, 0, 1));
        EXPECT_EQ((*again.column("value_b"))[r], fr * 2.0f);
        EXPECT_EQ((*again.column("value_a_cos_out"))[r], fr * std::max(d.z, 0.0f) * 2.0f);
    }
}

}  // namespace
