// Run-time evaluations of the parsed face and the debug texts of the element records.
#include <gtest/gtest.h>

#include <limits>

#include "fixtures.hpp"

namespace quarvelin {
namespace {

using testing::at;
using testing::face;
using testing::parse;

// Compiles a formula against an empty settings map. A compile error is reported through the test.
ValueExpression expression(std::string_view text) {
    Result<ValueExpression> compiled = ValueExpression::compile(text, SettingsMap{});
    EXPECT_TRUE(compiled) << compiled.error();
    return std::move(compiled).value();
}

// Percentages are clamped to 10..100 and divided by 100: 250 gives 1.0 and 5 gives 0.1. A quoted "
// 55 " is read as 0.55. Colours, booleans, NaN and failing formulas give no size.
TEST(ClockMetadataSize, IsClampedAndGivesNoneForWhatIsNoNumber) {
    struct Case {
        const char* formula;  // empty: no size formula
        std::optional<float> size;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"250", 1.0f},
        {"90", 0.9f},
        {"5", 0.1f},
        {"\" 55 \"", 0.55f},
        {"#ff0000", std::nullopt},
        {"true", std::nullopt},
        // A size that is not a number is no size at all (the caller then takes 0.9).
        {"\"nan\"", std::nullopt},
        {"10 / ($second - 5)", std::nullopt},  // fails at second 5
    };
    for (const Case& c : cases) {
        ClockMetadata metadata;
        // An empty formula leaves the size unset, so size_at has nothing to evaluate.
        if (*c.formula != '\0') metadata.size = expression(c.formula);
        // Evaluated at 00:00:05, so the last formula divides by zero.
        EXPECT_EQ(metadata.size_at(at(0, 0, 5)), c.size) << c.formula;
    }
}

// The rotate reads $minute, yet the face does not follow the time. A show rule that reads only an
// option counts as still as well.
TEST(ClockMetadataFollowsTime, OnlyStyleRulesAndTheSizeCount) {
    Result<ClockMetadata> options_only =
        parse(face("<option name=\"on\" value=\"true\"/><show id=\"a\" value=\"$on\"/>"
                   "<rotate id=\"h\" value=\"$minute * 6\"/>",
                   "", "size=\"80\""));
    ASSERT_TRUE(options_only) << options_only.error();
    EXPECT_FALSE(options_only->follows_time());

    Result<ClockMetadata> rule = parse(face("<show id=\"a\" value=\"$minute lt 30\"/>"));
    ASSERT_TRUE(rule) << rule.error();
    EXPECT_TRUE(rule->follows_time());
    EXPECT_TRUE(rule->style_rules[0].follows_time());

    Result<ClockMetadata> size = parse(face("", "", "size=\"50 + $minute\""));
    ASSERT_TRUE(size) << size.error();
    EXPECT_TRUE(size->follows_time());
}

// evaluate returns a value only when it fits the rule's kind. Show needs a boolean, and a quoted "
// false " counts as one. Tint and fill need a colour: mixing red and blue at 0.5 gives 127.5,
// rounded to 128.
TEST(StyleRuleEvaluate, GivesTheKindOfTheRuleOrNone) {
    struct Case {
        StyleKind kind;
        const char* formula;
        StyleValue value;
    };
    const Case cases[] = {
        {StyleKind::show(), "\" false \"", FormulaValue::boolean(false)},
        {StyleKind::show(), "$second == 7", FormulaValue::boolean(true)},
        {StyleKind::show(), "1", std::nullopt},
        {StyleKind::show(), "10 / ($second - 7) gt 0", std::nullopt},
        {StyleKind::tint(Rgb{}), "\"00ff00\"", FormulaValue::color(Rgb{0, 255, 0})},
        {StyleKind::fill(), "mix(#ff0000, #0000ff, 0.5)", FormulaValue::color(Rgb{128, 0, 128})},
        {StyleKind::fill(), "true", std::nullopt},
    };
    for (const Case& c : cases) {
        // The rule applies to the single id "g", with its third field left empty.
        const StyleRule rule{{"g"}, expression(c.formula), std::nullopt, c.kind};
        // At second 7, $second == 7 is true and 10 / ($second - 7) fails.
        EXPECT_EQ(rule.evaluate(at(0, 0, 7)), c.value) << c.formula;
    }
}

// debug_form prints records in a Some/None form, with whole floats as 1.0 and an inner quote
// escaped.
TEST(DebugForm, ElementRecords) {
    Rotate rotate{expression("$hour * 30"), Point{1.0f, -2.5f}, std::nullopt, Vembo{"m", std::nullopt},
                  Carrier{"p", true, {Motion{expression("1"), std::nullopt, Point{3, 4}, false}}}};
    EXPECT_EQ(debug_form(ElementTransform(rotate)),
              "Rotate { angle_expr: ValueExpression(\"$hour * 30\"), center: Some((1.0, -2.5)), "
              "pivot: None, vembo: Some(Vembo { anchor: Some(\"m\"), point: None }), carrier: "
              "Some(Carrier { parent: \"p\", absolute_angle: true, chain: [Motion { angle_expr: "
              "ValueExpression(\"1\"), center: None, vembo_point: Some((3.0, 4.0)), "
              "absolute_angle: false }] }) }");
    Sprite sprite{expression("$second % 10"), "d\"q", GlyphPlacement{"d", "m", Point{5, 5}, Fade{250}}};
    EXPECT_EQ(debug_form(ElementTransform(sprite)),
              "Sprite { value_expr: ValueExpression(\"$second % 10\"), frames: \"d\\\"q\", glyphs: "
              "Some(GlyphPlacement { prefix: \"d\", marker: \"m\", position: Some((5.0, 5.0)), "
              "fade: Some(250ms) }) }");
    // The largest millisecond count is printed as seconds with three decimals.
    EXPECT_EQ(debug_form(Fade{std::numeric_limits<std::uint64_t>::max()}), "18446744073709551.615s");
    EXPECT_EQ(debug_form(Carrier{"p", false, {}}), "Carrier { parent: \"p\", absolute_angle: false, chain: [] }");
}

}  // namespace
}  // namespace quarvelin
