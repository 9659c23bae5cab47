// Numbers as the command line reads them and the data files print them.

#include "math/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/comma_locale.h"

namespace {

float fromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(NumberText, EveryFiniteFloatReadsBackExactly) {
    // Random bit patterns cover every exponent; the named ones are the edges.
    std::mt19937 rng(12345);
    std::vector<float> values = {
        0.0f,          1.0f,           -1.0f,           0.1f,     0.6f,       1e-6f,
        3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 16777217.0f};
    for (int k = 0; k < 200000; ++k) {
        const float f = fromBits(rng());
        if (std::isfinite(f)) values.push_back(f);
    }
    for (const float v : values) {
        const std::string text = floatText(v);
        float back = -12345;
        ASSERT_TRUE(readFloat(text, back)) << text;
        // Minus zero reads as zero by design; every other value bit for bit.
        if (v == 0)
            ASSERT_EQ(back, 0.0f);
        else
            ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), v) << "C's own reading of " << text;
    }
}

TEST(NumberText, ShortestTextAndCorrectRounding) {
    EXPECT_EQ(floatText(0.6f), "0.6");
    EXPECT_EQ(floatText(1e-6f), "1e-06");
    EXPECT_EQ(floatText(30.0f), "30");
    EXPECT_EQ(doubleText(0.1), "0.1");
    float v = 0;
    // Halfway between the floats 1 and 1 + 2^-23 rounds to even, i.e. to 1; a hair above, up.
    ASSERT_TRUE(readFloat("1.000000059604644775390625", v));
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(readFloat("1.000000059604644775390626", v));
    EXPECT_EQ(v, std::nextafter(1.0f, 2.0f));
    ASSERT_TRUE(readFloat("+2.5e1", v));
    EXPECT_EQ(v, 25.0f);
    ASSERT_TRUE(readFloat("-0", v));
    EXPECT_FALSE(std::signbit(v));
}

// Below half the smallest subnormal float (2^-150, about 7.006e-46) a decimal rounds to 0; that
// is a float like any other, while a decimal above the largest float has none.
TEST(NumberText, DecimalsTooSmallForAFloatReadAsZero) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1e-46", 0.0f},
        {"-1e-46", 0.0f},
        {"7e-46", 0.0f},
        {"7.1e-46", 1.4e-45f},  // above 2^-150: the smallest subnormal
        {"1e-400", 0.0f},       // beyond a double's range too
        {"0.00000000000000000000000000000000000000000000001", 0.0f},
        {"0.000001e-40", 0.0f},
        {"1e-99999999999999999999", 0.0f},  // an exponent beyond every integer type
        {"123e-50", 0.0f},
    };
    for (const auto& c : cases) {
        float v = 7;
        ASSERT_TRUE(readFloat(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_FALSE(std::signbit(v)) << c.text;
    }
    for (const char* text : {"3.4028236e38", "1e39", "1e99999999999999999999", "100000e34"}) {
        float v = 7;
        EXPECT_FALSE(readFloat(text, v)) << text;
    }
}

TEST(NumberText, RefusesAnythingButAWholeFiniteDecimal) {
    for (const char* text :
         {"",   " ",  "abc", "1e400", "-1e400", "nan", "inf", "-inf", "infinity", "0x10", "1,5",
          " 1", "1 ", "1e",  "+",     "-",      "+-1", "++1", "1..2", "1e5x",     "NaN"}) {
        float v = 7;
        EXPECT_FALSE(readFloat(text, v)) << "'" << text << "'";
        EXPECT_EQ(v, 7) << "unchanged on failure: '" << text << "'";
        double d = 7;
        EXPECT_FALSE(readDouble(text, d)) << "'" << text << "'";
        // The printed floats' reader takes the non-finite words the printer writes, no other.
        const std::string t = text;
        if (t != "nan" && t != "inf" && t != "-inf") {
            EXPECT_FALSE(readPrintedFloat(text, v)) << "'" << text << "'";
        }
    }
    long long n = 0;
    EXPECT_TRUE(readInteger("16777216", n));
    EXPECT_EQ(n, 16777216);
    for (const char* text : {"", "2.5", "1e3", "0x10", "99999999999999999999", " 1"})
        EXPECT_FALSE(readInteger(text, n)) << "'" << text << "'";
}

// The double reader has the float reader's syntax and rounds once, to the double.
TEST(NumberText, DoublesAreTheNearestDouble) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0.1", 0.1},  // not the float 0.1 widened
        {"+90", 90},  {"1e-400", 0}, {"-0", 0}, {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const auto& c : cases) {
        double v = 7;
        ASSERT_TRUE(readDouble(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_FALSE(std::signbit(v)) << c.text;
    }
    double v = 7;
    EXPECT_FALSE(readDouble("1e309", v));  // beyond the double range
    EXPECT_FALSE(readDouble("0x1p3", v));
}

// What the data files print reads back, the values beyond the float range with it; words that
// the printer never writes are refused.
TEST(NumberText, PrintedFloatsReadBackNonFiniteOnesToo) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float f : {inf, -inf, 0.1f, -3.4028235e38f}) {
        float back = 0;
        ASSERT_TRUE(readPrintedFloat(floatText(f), back)) << floatText(f);
        EXPECT_EQ(back, f);
    }
    float back = 0;
    ASSERT_TRUE(readPrintedFloat(floatText(std::nanf("")), back));
    EXPECT_TRUE(std::isnan(back));
    for (const char* text : {"infinity", "NaN", "INF", "+inf", "nan(1)", " inf", "1e39"})
        EXPECT_FALSE(readPrintedFloat(text, back)) << text;
}

// Fixed decimals as printf's %.*f gives them in the C locale, ties of binary halves included.
TEST(NumberText, FixedDecimalsArePrintfs) {
    for (const double v : {0.0, 0.125, 0.375, 2.5, -1.005, 89.99999, 1e-7, 123456.789, 1e22})
        for (const int decimals : {0, 1, 2, 5}) {
            char want[400];
            std::snprintf(want, sizeof want, "%.*f", decimals, v);
            EXPECT_EQ(fixedText(v, decimals), want) << v << " " << decimals;
        }
}

TEST(NumberText, PointWhateverTheLocale) {
    if (!commaLocale()) GTEST_SKIP() << "no locale with a decimal comma (localedef failed)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale is in force";
    EXPECT_EQ(floatText(0.25f), "0.25");
    EXPECT_EQ(doubleText(-1.5), "-1.5");
    float v = 0;
    EXPECT_TRUE(readFloat("22.5", v));
    EXPECT_EQ(v, 22.5f);
    EXPECT_FALSE(readFloat("22,5", v));
    EXPECT_EQ(fixedText(2.5, 2), "2.50");
    std::setlocale(LC_ALL, "C");
}

}  // namespace
