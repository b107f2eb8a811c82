/*
 * Checks how a FormulaValue converts to a boolean, a color or a number, and how it prints for
 * debugging. Each table pairs a value with the optional result expected, where nullopt means the
 * conversion is refused. Texts are trimmed of surrounding whitespace before they are read, while
 * values of another kind convert only to their own kind.
 */
#include "quarvelin/metadata/formula/formula_value.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "printers.hpp"

namespace quarvelin {
namespace {

TEST(FormulaValue, AsBool) {
    // Only a boolean, or the exact lowercase text true or false, converts. "True", "1" and the
    // number 1 are all refused.
    const std::pair<FormulaValue, std::optional<bool>> cases[] = {
        {FormulaValue::boolean(true), true},
        {FormulaValue::text(" false\n"), false},
        {FormulaValue::text("true"), true},
        {FormulaValue::text("True"), std::nullopt},
        {FormulaValue::text("1"), std::nullopt},
        {FormulaValue::number(1), std::nullopt},
        {FormulaValue::color({0, 0, 0}), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(value.as_bool(), expected) << value.debug();
}

TEST(FormulaValue, AsColor) {
    // A text reads as a color when it holds six hex digits; leading # marks (even two) and
    // surrounding spaces are dropped. The three-digit short form is refused.
    const std::pair<FormulaValue, std::optional<Rgb>> cases[] = {
        {FormulaValue::color({1, 2, 3}), Rgb{1, 2, 3}},   {FormulaValue::text("##00ff00"), Rgb{0, 255, 0}},
        {FormulaValue::text(" 00FF00 "), Rgb{0, 255, 0}}, {FormulaValue::text("#0f0"), std::nullopt},
        {FormulaValue::number(0), std::nullopt},          {FormulaValue::boolean(true), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(value.as_color(), expected) << value.debug();
}

TEST(FormulaValue, AsNumber) {
    // The whole trimmed text must be one decimal number. A sign, a leading dot, an exponent and
    // infinity words in any case are accepted. Trailing units, inner spaces and empty text are
    // refused.
    const std::pair<FormulaValue, std::optional<double>> cases[] = {
        {FormulaValue::number(2.5), 2.5},
        {FormulaValue::text("1e3"), 1000.0},
        {FormulaValue::text(" -0.5 "), -0.5},
        {FormulaValue::text("+.5"), 0.5},
        {FormulaValue::text("INF"), HUGE_VAL},
        {FormulaValue::text("-Infinity"), -HUGE_VAL},
        {FormulaValue::text("12px"), std::nullopt},
        {FormulaValue::text("1 000"), std::nullopt},
        {FormulaValue::text(""), std::nullopt},
        {FormulaValue::boolean(true), std::nullopt},
        {FormulaValue::color({0, 0, 0}), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(value.as_number(), expected) << value.debug();
    // NaN is checked apart from the table because NaN never compares equal, so EXPECT_EQ would
    // always fail on it.
    const auto nan = FormulaValue::text("nan").as_number();
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(FormulaValue, Debug) {
    EXPECT_EQ(FormulaValue::number(2.5).debug(), "Number(2.5)");
    // A whole number still prints with .0, so 90 reads as Number(90.0).
    EXPECT_EQ(FormulaValue::number(90).debug(), "Number(90.0)");
    EXPECT_EQ(FormulaValue::boolean(false).debug(), "Boolean(false)");
    EXPECT_EQ(FormulaValue::color({255, 128, 0}).debug(), "Color((255, 128, 0))");
    EXPECT_EQ(FormulaValue::text("a\"b").debug(), "Text(\"a\\\"b\")");
}

}  // namespace
}  // namespace quarvelin
