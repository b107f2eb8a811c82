/*
 * Tests compile_formula and evaluation end to end: the face rewrite, time and option variables,
 * colour literals and functions, error wording and uses_variable. Most tests are tables of Case
 * entries that run compiles with face_options and evaluates. check then compares each result with
 * an expected value or an exact error text. Compile errors carry a "compile: " prefix, which keeps
 * them apart from evaluation errors.
 */
#include <gtest/gtest.h>

#include "printers.hpp"
#include "quarvelin/metadata/formula/compiled_formula.hpp"

namespace quarvelin {
namespace {

ClockTime at(std::int32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour, std::uint32_t minute,
             std::uint32_t second = 0, std::uint32_t millisecond = 0) {
    return ClockTime{CalendarDate{year, month, day}, hour, minute, second, millisecond};
}

// One setting of each kind plus both hour formats, so every branch of the option conversion is
// exercised; "format" is Auto and comes out as 24.
SettingsMap face_options() {
    SettingsMap options;
    options.insert("ballcolor", SettingValue::color({0, 128, 255}));
    options.insert("flag", SettingValue::boolean(true));
    options.insert("format", SettingValue::time_format(HourFormat::Auto));
    options.insert("format12", SettingValue::time_format(HourFormat::Hours12));
    options.insert("size", SettingValue::number(-90));
    options.insert("theme", SettingValue::choice("dark"));
    return options;
}

// Compiles with the face options and evaluates at the time (or without one).
Result<FormulaValue> run(std::string_view formula, const std::optional<ClockTime>& time,
                         const SettingsMap& options = face_options()) {
    auto compiled = compile_formula(formula, options);
    // The prefix keeps parse failures apart from evaluation failures, as the last two ErrorTexts
    // cases show.
    if (!compiled) return fail("compile: " + compiled.error());
    return (*compiled)->evaluate(time);
}

struct Case {
    const char* formula;
    std::optional<ClockTime> time;
    Result<FormulaValue> expected;
};

void check(const Case& c) {
    const Result<FormulaValue> actual = run(c.formula, c.time);
    if (c.expected) {
        // ASSERT returns from check only, so the calling loop still goes on to the next case.
        ASSERT_TRUE(actual.has_value()) << c.formula << ": " << actual.error();
        EXPECT_EQ(*actual, *c.expected) << c.formula;
    } else {
        ASSERT_FALSE(actual.has_value()) << c.formula << " gave " << actual->debug();
        EXPECT_EQ(actual.error(), c.expected.error()) << c.formula;
    }
}

// 2024 is a leap year, so 15 March is day 31 + 29 + 15 = 75.
const ClockTime kTime = at(2024, 3, 15, 14, 45, 30, 250);  // a Friday

TEST(FormulaBridge, TimeVariables) {
    // The combined case shows integer division: 14 * 30 + 45 / 2 = 420 + 22 = 442. The last case
    // shows that time names are unknown when no time is given.
    const Case cases[] = {
        {"$hour", kTime, FormulaValue::number(14)},
        {"$minute", kTime, FormulaValue::number(45)},
        {"$second", kTime, FormulaValue::number(30)},
        {"$millisecond", kTime, FormulaValue::number(250)},
        {"$hour12", kTime, FormulaValue::number(2)},
        {"$year", kTime, FormulaValue::number(2024)},
        {"$month", kTime, FormulaValue::number(3)},
        {"$day", kTime, FormulaValue::number(15)},
        {"$weekday", kTime, FormulaValue::number(5)},
        {"$yearday", kTime, FormulaValue::number(75)},
        {"$weekday", at(2024, 1, 1, 0, 30), FormulaValue::number(1)},
        {"$yearday", at(2024, 1, 1, 0, 30), FormulaValue::number(1)},
        {"$hour12", at(2024, 1, 1, 0, 30), FormulaValue::number(12)},
        {"$hour12", at(2024, 1, 1, 12, 0), FormulaValue::number(12)},
        {"$hour12", at(2024, 1, 1, 13, 5), FormulaValue::number(1)},
        {"$hour12", at(2024, 1, 1, 23, 5), FormulaValue::number(11)},
        {"$hour * 30 + $minute / 2", kTime, FormulaValue::number(442)},
        {"$hour", std::nullopt, fail("unknown variable $hour")},
    };
    for (const Case& c : cases) check(c);
}

TEST(FormulaBridge, OptionVariables) {
    // "$ballcolor" comes back as a Color because the option is stored as "#0080ff" text and typed
    // parses it. "$size" works without a time because options do not depend on one.
    const Case cases[] = {
        {"$ballcolor", kTime, FormulaValue::color({0, 128, 255})},
        {"$ballcolor == \"#0080ff\"", kTime, FormulaValue::boolean(true)},
        {"$flag", kTime, FormulaValue::boolean(true)},
        {"$format", kTime, FormulaValue::number(24)},  // Auto counts as 24
        {"$format12", kTime, FormulaValue::number(12)},
        {"$size == -90", kTime, FormulaValue::boolean(true)},
        {"$theme", kTime, FormulaValue::text("dark")},
        {"$size", std::nullopt, FormulaValue::number(-90)},
        {"$nosuch", kTime, fail("unknown variable $nosuch")},
    };
    for (const Case& c : cases) check(c);
}

TEST(FormulaBridge, TimeNamesComeBeforeOptionsOnlyWithATime) {
    // An option named like a time variable is shadowed when a time is given and visible when none
    // is.
    SettingsMap options;
    options.insert("hour", SettingValue::number(99));
    EXPECT_EQ(*run("$hour", kTime, options), FormulaValue::number(14));
    EXPECT_EQ(*run("$hour", std::nullopt, options), FormulaValue::number(99));
}

TEST(FormulaBridge, OperatorWordsEvaluateLikeOperators) {
    // Seconds on both sides of 30 make each comparison come out both true and false.
    for (std::uint32_t second : {0u, 29u, 30u, 59u}) {
        const ClockTime time = at(2024, 1, 1, 0, 0, second);
        EXPECT_EQ(*run("$second ge 30 and not $flag", time), *run("$second >= 30 && ! $flag", time));
        EXPECT_EQ(*run("$second lt 30 or $flag", time), *run("$second < 30 || $flag", time));
    }
}

TEST(FormulaBridge, ColoursAndTexts) {
    // A quoted text that starts with "#" must parse as a colour, or evaluation fails. "#fff" and
    // "#ff8000ff" are not rewritten and read as unknown names.
    const Case cases[] = {
        {"#FF8000", kTime, FormulaValue::color({255, 128, 0})},
        {"\"##00ff00\"", kTime, FormulaValue::color({0, 255, 0})},
        {"\"text\"", kTime, FormulaValue::text("text")},
        {"\"\"", kTime, FormulaValue::text("")},
        {"\"#12345z\"", kTime, fail("gives the text \"#12345z\", not a color")},
        {"\"#a\\\"b\"", kTime, fail("gives the text \"#a\\\"b\", not a color")},
        {"#fff", kTime, fail("unknown name #fff: variables are written with $, such as $hour")},
        {"#ff8000ff", kTime, fail("unknown name #ff8000ff: variables are written with $, such as $hour")},
    };
    for (const Case& c : cases) check(c);
}

TEST(FormulaBridge, ColourFunctions) {
    // mix of red and blue at 0.5 gives (128, 0, 128). At kTime, $second / 60.0 is 0.5, so (0, 128,
    // 255) mixed with black gives (0, 64, 128).
    const Case cases[] = {
        {"mix(#ff0000, #0000ff, 0.5)", kTime, FormulaValue::color({128, 0, 128})},
        {"darken(#ffffff, 2)", kTime, FormulaValue::color({0, 0, 0})},
        {"lighten(\"ff8000\", 0.5)", kTime, FormulaValue::color({255, 192, 128})},
        {"darken(mix(#ff0000, #0000ff, 0.5), 0.5)", kTime, FormulaValue::color({64, 0, 64})},
        {"mix($ballcolor, #000000, $second / 60.0)", kTime, FormulaValue::color({0, 64, 128})},
        {"mix(#ff0000, 0.5)", kTime, fail("Error: write mix(color, color, share)")},
        {"mix(#ff0000, #00ff00, \"0.5\")", kTime, fail("Error: write mix(color, color, share)")},
        {"mix(#ff0000, \"nope\", 1)", kTime, fail("Error: write mix(color, color, share)")},
        {"darken(#ff0000, true)", kTime, fail("Error: write darken(color, share)")},
        {"lighten(#ff0000)", kTime, fail("Error: write lighten(color, share)")},
        {"lighten(1, 2)", kTime, fail("Error: write lighten(color, share)")},
    };
    for (const Case& c : cases) check(c);
}

TEST(FormulaBridge, ErrorTexts) {
    // "$" alone reports as "unknown variable $". "$f(1)" shows "__" turned back into "$" inside an
    // engine message. "1and 2" reads as "1 && 2". At kTime, $second is 30, so the division divides
    // by zero.
    const Case cases[] = {
        {"$", kTime, fail("unknown variable $")},
        {"hour", kTime, fail("unknown name hour: variables are written with $, such as $hour")},
        {"AND", kTime, fail("unknown name AND: variables are written with $, such as $hour")},
        {"$f(1)", kTime, fail("Function identifier is not bound to anything by context: $f.")},
        {"nosuch(1)", kTime, fail("Function identifier is not bound to anything by context: nosuch.")},
        {"1and 2", kTime, fail("Expected a Value::Boolean, but got Int(1).")},
        {"1 / ($second - 30)", kTime, fail("Error dividing 1 / 0")},
        {"(1, 2)", kTime, fail("gives no value")},
        {"", kTime, fail("gives no value")},
        {"()", kTime, fail("gives no value")},
        {"(1", kTime, fail("compile: Found an unmatched opening parenthesis '('.")},
        {"\"open", kTime, fail("compile: Found an unmatched double quote '\"'")},
    };
    for (const Case& c : cases) check(c);
}

TEST(FormulaBridge, CommentsDoNotSwitchOffTheRewrite) {
    // Comments are copied unchanged, so a quote inside one does not open a string, and the "$" and
    // "ge" after it are still rewritten: 1 + 2 + -90 = -87.
    const Case cases[] = {
        {"1 + 2 // don't \"quote\n+ $size", kTime, FormulaValue::number(-87)},
        {"/* say \" */ $flag and true", kTime, FormulaValue::boolean(true)},
        {"$minute /* \" */ ge 45", kTime, FormulaValue::boolean(true)},
    };
    for (const Case& c : cases) check(c);
}

TEST(FormulaBridge, UsesVariable) {
    // Only a real variable reference counts; strings, comments, longer names and function names do
    // not.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"$millisecond / 1000", "millisecond", true},
        {"\"$millisecond\"", "millisecond", false},
        {"$milliseconds", "millisecond", false},
        {"$millisecond = 1", "millisecond", true},  // an assignment names it too
        {"$hour * 30 + $minute / 2", "minute", true},
        {"$hour * 30", "minute", false},
        {"millisecond(1)", "millisecond", false},  // a function name is no variable
        {"/* $millisecond */ 1", "millisecond", false},
        {"$ballcolor", "ballcolor", true},
        {"mix($ballcolor, #000000, 0.5)", "ballcolor", true},
    };
    for (const auto& [formula, name, expected] : cases) {
        // This ASSERT stops the whole test at the first formula that fails to compile.
        const auto compiled = compile_formula(formula, face_options());
        ASSERT_TRUE(compiled.has_value()) << formula;
        EXPECT_EQ((*compiled)->uses_variable(name), expected) << formula << " / " << name;
    }
}

}  // namespace
}  // namespace quarvelin
