/*
 * Tests the number helpers: two text forms for doubles and floats, strict decimal parsing with an
 * optional sign, saturating conversion of floating values to integers, and rounding of halves away
 * from zero. display_* writes the digits in full with no exponent, while debug_* writes the
 * shortest digits that read back to the same value, keeps .0 on whole numbers and switches to an
 * exponent for large or tiny values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarvelin/support/numbers.hpp"

namespace quarvelin {
namespace {

// One value with both expected texts; each failure also prints the other text, to tell the cases
// apart.
struct FloatTextCase {
    double value;
    const char* display;
    const char* debug;
};

TEST(FloatText, DisplayAndDebugForms) {
    // In debug form an exponent appears from 1e16 up and below 0.0001 (1e-5 but not 0.0001); -0
    // keeps its sign, while NaN prints without one.
    const FloatTextCase cases[] = {
        {1.0, "1", "1.0"},
        {-2.0, "-2", "-2.0"},
        {0.5, "0.5", "0.5"},
        {0.0, "0", "0.0"},
        {-0.0, "-0", "-0.0"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {1e21, "1000000000000000000000", "1e21"},
        {1e-7, "0.0000001", "1e-7"},
        {1.5e-7, "0.00000015", "1.5e-7"},
        {0.0001, "0.0001", "0.0001"},
        {0.00001, "0.00001", "1e-5"},
        {1e16, "10000000000000000", "1e16"},
        {9999999999999998.0, "9999999999999998", "9999999999999998.0"},
        {9223372036854775808.0, "9223372036854776000", "9.223372036854776e18"},
        {-105.0, "-105", "-105.0"},
        {12.5, "12.5", "12.5"},
        {std::numeric_limits<double>::infinity(), "inf", "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
        {std::nan(""), "NaN", "NaN"},
        {-std::nan(""), "NaN", "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_f64(c.value), c.display) << c.debug;
        EXPECT_EQ(debug_f64(c.value), c.debug) << c.display;
    }
}

TEST(FloatText, SmallestSubnormalIsWrittenInFull) {
    // display writes 323 zeros after the point and then 5, the shortest digits of the smallest
    // subnormal double.
    EXPECT_EQ(display_f64(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(debug_f64(5e-324), "5e-324");
}

// Each float gets the shortest digits that identify it as a float, so 0.1f prints 0.1 rather than
// the longer digits it has once widened to double.
TEST(FloatText, ThirtyTwoBitFloatsUseTheirOwnShortestDigits) {
    EXPECT_EQ(debug_f32(0.1f), "0.1");
    EXPECT_EQ(debug_f32(2.835f), "2.835");
    EXPECT_EQ(debug_f32(-105.0f), "-105.0");
    EXPECT_EQ(debug_f32(0.0f), "0.0");
    EXPECT_EQ(debug_f32(1e20f), "1e20");
    EXPECT_EQ(display_f32(246.0f), "246");
    // 16777216 is 2 to the 24th, still a float whose integer value is printed in full.
    EXPECT_EQ(display_f32(16777216.0f), "16777216");
}

TEST(FloatText, EveryTextReadsBackExactly) {
    // The list holds the smallest normal double and very large and tiny magnitudes; allow_sign is
    // true because -7.5e-5 carries a sign.
    const double values[] = {0.1, 1.0 / 3.0, 123456789.125, 1e300, 2.2250738585072014e-308, 6.02214076e23, -7.5e-5};
    for (double v : values) {
        EXPECT_EQ(parse_f64(display_f64(v), true), v) << display_f64(v);
        EXPECT_EQ(parse_f64(debug_f64(v), true), v) << debug_f64(v);
    }
}

struct ParseCase {
    const char* text;
    bool allow_sign;
    std::optional<double> expected;
};

TEST(ParseF64, AcceptsOnlyTheDecimalGrammar) {
    const double inf = std::numeric_limits<double>::infinity();
    // The grammar needs a mantissa digit on one side of an optional point and at least one digit
    // after an exponent's e and sign; overflow gives infinity and underflow zero, a zero mantissa
    // stays zero under a huge exponent, and extra digits still round correctly. Hex, whitespace,
    // commas and NaN payloads are refused, and a sign only passes with allow_sign.
    const ParseCase cases[] = {
        {"1", false, 1.0},
        {"1.", false, 1.0},
        {".5", false, 0.5},
        {"1e-3", false, 0.001},
        {"2.5E+4", false, 25000.0},
        {"007", false, 7.0},
        {"1e400", false, inf},
        {"1e-400", false, 0.0},
        {"0.000e999999999999", false, 0.0},
        {"123456789012345678901234567890e-40", false, 1.2345678901234568e-11},
        {"inf", false, inf},
        {"Infinity", false, inf},
        {"-inf", true, -inf},
        {"-2.5", true, -2.5},
        {"+2.5", true, 2.5},
        {"-2.5", false, std::nullopt},
        {"+2.5", false, std::nullopt},
        {"", false, std::nullopt},
        {".", false, std::nullopt},
        {"e5", false, std::nullopt},
        {"1e", false, std::nullopt},
        {"1e+", false, std::nullopt},
        {"0x1p3", false, std::nullopt},
        {"nan(123)", false, std::nullopt},
        {"1 ", false, std::nullopt},
        {" 1", false, std::nullopt},
        {"1,5", false, std::nullopt},
        {"--1", true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_f64(c.text, c.allow_sign), c.expected) << c.text;
    }
    // NaN is checked apart because it never compares equal; this call uses the default allow_sign.
    const auto nan = parse_f64("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(ParseF32, RoundsOnceStraightToFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    // Through a double this lands on 1.0; rounded once it is the next float up.
    EXPECT_EQ(parse_f32("1.00000005960464477539062500001"), std::nextafter(1.0f, 2.0f));
    // 3.4028235e38 reads as the largest float, 1e39 overflows to infinity and 1e-50 underflows to
    // zero; a sign again needs the second argument.
    EXPECT_EQ(parse_f32("3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(parse_f32("1e39"), inf);
    EXPECT_EQ(parse_f32("-1e39", true), -inf);
    EXPECT_EQ(parse_f32("1e-50"), 0.0f);
    EXPECT_EQ(parse_f32("+2.5", true), 2.5f);
    EXPECT_EQ(parse_f32("inf"), inf);
    EXPECT_EQ(parse_f32("-2.5"), std::nullopt);
    EXPECT_EQ(parse_f32("nan(1)"), std::nullopt);
    EXPECT_TRUE(std::isnan(*parse_f32("NaN")));
}

TEST(SaturateCast, NanBoundsAndTruncation) {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN gives 0, values beyond the target's range clamp to its bounds, and values inside are
    // truncated toward zero, so -2.9 gives -2 and 255.9 gives 255.
    EXPECT_EQ(saturate_cast<int32_t>(std::nan("")), 0);
    EXPECT_EQ(saturate_cast<int32_t>(inf), INT32_MAX);
    EXPECT_EQ(saturate_cast<int32_t>(-inf), INT32_MIN);
    EXPECT_EQ(saturate_cast<int32_t>(2147483647.9), INT32_MAX);
    EXPECT_EQ(saturate_cast<int32_t>(2147483648.0), INT32_MAX);
    EXPECT_EQ(saturate_cast<int32_t>(-2.9), -2);
    EXPECT_EQ(saturate_cast<uint32_t>(-1.0), 0u);
    EXPECT_EQ(saturate_cast<uint32_t>(4294967296.0), UINT32_MAX);
    // 2 to the 63rd is one past INT64_MAX and clamps, while its negation equals INT64_MIN exactly.
    EXPECT_EQ(saturate_cast<int64_t>(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(saturate_cast<int64_t>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(saturate_cast<uint64_t>(1e30), UINT64_MAX);
    EXPECT_EQ(saturate_cast<uint8_t>(255.9), 255);
    EXPECT_EQ(saturate_cast<uint8_t>(300.0), 255);
}

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    EXPECT_EQ(round_half_away(2.5), 3.0);
    EXPECT_EQ(round_half_away(-2.5), -3.0);
    // 0.49999999999999994 is the largest double below 0.5, so it must round to 0; adding 0.5 to it
    // in double arithmetic would already give 1.
    EXPECT_EQ(round_half_away(0.49999999999999994), 0.0);
    EXPECT_EQ(round_half_away(-0.4), -0.0);
}

}  // namespace
}  // namespace quarvelin
