/*
 * Exercises ValueExpression: compiling face formulas, its error messages, the time variables, the
 * float conversion number_at, copying and debug text. Compiling also evaluates the formula once at
 * a time where $second and $millisecond are 0. A formula that fails there is refused at compile
 * with a "fails" message, while a syntax error gives "does not parse". Every message is prefixed
 * with the quoted source.
 */
#include "quarvelin/metadata/formula/value_expression.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "printers.hpp"

namespace quarvelin {
namespace {

// Uses EXPECT_TRUE because GoogleTest's ASSERT macros work only in functions returning void. The
// failure output carries the compile error.
ValueExpression compiled(std::string_view formula) {
    auto expression = ValueExpression::compile(formula, SettingsMap{});
    EXPECT_TRUE(expression.has_value()) << formula << ": " << (expression ? "" : expression.error());
    return std::move(expression).value();
}

TEST(ValueExpressionCompile, Messages) {
    // A bare name without $ gets a hint to write variables with $. An empty formula is refused
    // because it gives no value.
    const std::pair<const char*, const char*> cases[] = {
        {"$hour % 12 + x",
         "formula '$hour % 12 + x' fails: unknown name x: variables are written with $, such as $hour"},
        {"($hour + 1", "formula '($hour + 1' does not parse: Found an unmatched opening parenthesis '('."},
        {"1 / $second", "formula '1 / $second' fails: Error dividing 1 / 0"},
        {"$minute % $millisecond", "formula '$minute % $millisecond' fails: Error modulating 0 % 0"},
        {"", "formula '' fails: gives no value"},
        {"nosuch($hour)",
         "formula 'nosuch($hour)' fails: Function identifier is not bound to anything by "
         "context: nosuch."},
    };
    for (const auto& [formula, message] : cases) {
        const auto expression = ValueExpression::compile(formula, SettingsMap{});
        ASSERT_FALSE(expression.has_value()) << formula;
        EXPECT_EQ(expression.error(), message);
    }
    // Adding 1 keeps the divisor at 1 when the compile-time evaluation sees $second as 0, so this
    // formula is accepted.
    EXPECT_TRUE(ValueExpression::compile("1 / ($second + 1)", SettingsMap{}).has_value());
}

TEST(ValueExpressionCompile, TestTimeVariables) {
    // ClockTime::test_time is midnight on January 1, 2000. $hour12 gives 12 there, not 0.
    const std::pair<const char*, double> cases[] = {
        {"$hour", 0},    {"$minute", 0}, {"$second", 0}, {"$millisecond", 0}, {"$hour12", 12},
        {"$year", 2000}, {"$month", 1},  {"$day", 1},    {"$weekday", 6},     {"$yearday", 1},
    };
    for (const auto& [formula, expected] : cases) {
        const auto value = compiled(formula).evaluate(ClockTime::test_time());
        ASSERT_TRUE(value.has_value()) << formula;
        EXPECT_EQ(*value, FormulaValue::number(expected)) << formula;
    }
}

TEST(ValueExpression, EvaluatePrefixesTheFormula) {
    const ValueExpression expression = compiled("10 / (5 - $second)");
    // At second 5 the divisor 5 - $second is 0, so evaluation fails even though the formula
    // compiled.
    const auto failed = expression.evaluate(ClockTime{CalendarDate{2024, 1, 1}, 0, 0, 5, 0});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "formula '10 / (5 - $second)' fails: Error dividing 10 / 0");
    // The bare engine text comes from the held formula.
    EXPECT_EQ(expression.formula().evaluate(ClockTime{CalendarDate{2024, 1, 1}, 0, 0, 5, 0}).error(),
              "Error dividing 10 / 0");
    // Without a time, time variables are unknown, which gives a different message from the
    // division failure.
    EXPECT_EQ(expression.evaluate(std::nullopt).error(),
              "formula '10 / (5 - $second)' fails: unknown variable $second");
}

TEST(ValueExpression, NumberAt) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    // The time is 10:30:05.500. For example, $second * 6 + $millisecond * 0.006 gives 30 + 3 = 33.
    const ClockTime time{CalendarDate{2024, 1, 1}, 10, 30, 5, 500};
    // Numbers and booleans (1 and 0) convert directly, and texts are read like as_number. A failed
    // evaluation, a color or an unreadable text gives 0. Values beyond the float range become
    // infinity, and values too small become 0.
    const std::pair<const char*, float> cases[] = {
        {"7", 7.0f},
        {"true", 1.0f},
        {"false", 0.0f},
        {"\" \t2.5\n\"", 2.5f},
        {"\"+1.5\"", 1.5f},
        {"\"-2e3\"", -2000.0f},
        {"\" -inf \"", -kInf},
        {"\"Infinity\"", kInf},
        {"\"abc\"", 0.0f},
        {"\"1,5\"", 0.0f},
        {"\"nan(1)\"", 0.0f},
        {"\"0x10\"", 0.0f},
        {"\"\"", 0.0f},
        {"#ff0000", 0.0f},
        {"1 / ($second - 5)", 0.0f},  // fails at this time
        {"0.1", 0.1f},
        {"$second * 6 + $millisecond * 0.006", 33.0f},
        {"1e300", kInf},
        {"-1e300", -kInf},
        {"\"1e39\"", kInf},
        {"3.4028235e38", kMax},   // above the largest float, but rounds down to it
        {"3.40282357e38", kInf},  // past half an ulp above it: infinity
        {"-3.4028235e38", -kMax},
        {"1e-50", 0.0f},
    };
    for (const auto& [formula, expected] : cases) {
        EXPECT_EQ(compiled(formula).number_at(time), expected) << formula;
    }
    // NaN cannot be compared with EXPECT_EQ. The text "NaN" and 0.0 / 0.0 both yield NaN rather
    // than the 0 of a failure.
    EXPECT_TRUE(std::isnan(compiled("\"NaN\"").number_at(time)));
    EXPECT_TRUE(std::isnan(compiled("0.0 / 0.0").number_at(time)));
}

TEST(ValueExpression, CopiesShareTheCompiledFormula) {
    const ValueExpression expression = compiled("$hour * 30");
    const ValueExpression copy = expression;
    // Copying shares one compiled formula instead of compiling again; the source and the variables
    // used come along with it.
    EXPECT_EQ(copy.shared_formula().get(), expression.shared_formula().get());
    EXPECT_EQ(copy.source(), "$hour * 30");
    EXPECT_TRUE(copy.uses_variable("hour"));
}

TEST(ValueExpression, Debug) {
    EXPECT_EQ(compiled("$hour * 30").debug(), "ValueExpression(\"$hour * 30\")");
    // Debug quotes the source, escaping both its quotes and its backslashes.
    EXPECT_EQ(compiled("\"a\\\"b\"").debug(), "ValueExpression(\"\\\"a\\\\\\\"b\\\"\")");
}

TEST(ValueExpression, VemboFormulas) {
    // At 10:30:45.500, dividing two whole numbers here drops the fraction. So 45 / 120 adds 0,
    // giving 300 + 15 = 315, and 500 / 10000 adds 0, giving 180 + 4.5 = 184.5.
    const ClockTime time{CalendarDate{2024, 1, 1}, 10, 30, 45, 500};
    EXPECT_EQ(compiled("$hour * 30 + $minute * 0.5 + $second / 120").number_at(time), 315.0f);
    EXPECT_EQ(compiled("$minute * 6 + $second * 0.1 + $millisecond / 10000").number_at(time), 184.5f);
    EXPECT_EQ(compiled("$second * 6 + $millisecond * 0.006").number_at(time), 273.0f);
}

}  // namespace
}  // namespace quarvelin
