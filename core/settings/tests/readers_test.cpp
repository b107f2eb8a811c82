/*
 * Table-driven tests of the text readers: the free parsers for clock formats, numbers and option
 * words; OptionSpec's parse_value and expected_text; and SettingValue's debug text and equality.
 * Each table pairs an input with the expected optional result. On failure the input is streamed,
 * so the failing row is named.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarvelin/settings/option_table.hpp"
#include "printers.hpp"

namespace quarvelin {
namespace {

TEST(ParseTimeFormat, Cases) {
    // Surrounding whitespace is trimmed, but case and inner spaces must match, so "Auto" and "1 2"
    // fail.
    const std::pair<const char*, std::optional<HourFormat>> cases[] = {
        {"auto", HourFormat::Auto},     {"12", HourFormat::Hours12}, {" 24 ", HourFormat::Hours24},
        {"\tauto\n", HourFormat::Auto}, {"AUTO", std::nullopt},      {"Auto", std::nullopt},
        {"12h", std::nullopt},          {"", std::nullopt},          {"1 2", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_time_format(text), expected) << text;
}

TEST(ParseNumber, Cases) {
    // The rows cover signs, leading zeros, both ends of the 32-bit range and one step past each
    // end, plus separators, prefixes and non-digit bytes that must fail.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {" 80 ", 80},
        {"\xC2\xA0-15\n", -15},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"00000000000000000000000042", 42},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"1 000", std::nullopt},
        {"1.5", std::nullopt},
        {"1_000", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // ARABIC-INDIC DIGIT THREE is not an ASCII digit
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_number(text), expected) << text;
}

TEST(ParseOptionWord, Cases) {
    // Words are trimmed, and then only lower-case ASCII letters, digits and underscore are
    // allowed. Blank text fails.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {" dark_2 ", "dark_2"}, {"abc", "abc"},           {"0", "0"},
        {"Dark", std::nullopt}, {"dark-2", std::nullopt}, {"   ", std::nullopt},
        {"", std::nullopt},     {"a b", std::nullopt},    {"\xC3\xA9t\xC3\xA9", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_option_word(text), expected) << text;
}

const OptionSpec kBoolean{BooleanOption{true}, "seconds", "Seconds"};
const OptionSpec kColor{ColorOption{{192, 192, 192}}, "ballcolor", "Ball color"};
const OptionSpec kTime{TimeFormatOption{HourFormat::Auto}, "format", "Format"};
// The second and third NumberOption fields are the bounds, as the expected texts "from 50 to 100"
// and "from -5 to 5" show.
const OptionSpec kNumber{NumberOption{90, 50, 100}, "size", "Size, %"};
const OptionSpec kChoice{ChoiceOption{"a", {{"a", "First"}, {"b", "Second"}, {"c", "Third"}}}, "pick", "Pick"};

TEST(OptionSpecParseValue, Cases) {
    struct Case {
        const OptionSpec* option;
        const char* text;
        std::optional<SettingValue> expected;
    };
    // The color, time, number and choice rows show trimming. The " true" row shows that boolean
    // text is not trimmed.
    const Case cases[] = {
        {&kBoolean, "true", SettingValue::boolean(true)},
        {&kBoolean, "false", SettingValue::boolean(false)},
        {&kBoolean, "True", std::nullopt},
        {&kBoolean, " true", std::nullopt},  // not trimmed
        {&kBoolean, "1", std::nullopt},
        {&kColor, " ##FF8000 ", SettingValue::color({255, 128, 0})},
        {&kColor, "#fff", std::nullopt},
        {&kTime, " 12 ", SettingValue::time_format(HourFormat::Hours12)},
        {&kTime, "13", std::nullopt},
        {&kNumber, "100", SettingValue::number(100)},
        {&kNumber, " 80 ", SettingValue::number(80)},
        {&kNumber, "50", SettingValue::number(50)},
        {&kNumber, "101", std::nullopt},
        {&kNumber, "49", std::nullopt},
        {&kChoice, " b ", SettingValue::choice("b")},
        {&kChoice, "B", std::nullopt},
        {&kChoice, "Second", std::nullopt},  // labels are not values
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.option->parse_value(c.text), c.expected) << c.option->name << " '" << c.text << "'";
    }
}

TEST(OptionSpecExpectedText, EveryKind) {
    EXPECT_EQ(kBoolean.expected_text(), "true or false");
    EXPECT_EQ(kColor.expected_text(), "a color like #rrggbb");
    EXPECT_EQ(kTime.expected_text(), "auto, 12 or 24");
    EXPECT_EQ(kNumber.expected_text(), "a whole number from 50 to 100");
    // A negative bound is printed with its minus sign.
    EXPECT_EQ((OptionSpec{NumberOption{0, -5, 5}, "n", "N"}.expected_text()), "a whole number from -5 to 5");
    EXPECT_EQ(kChoice.expected_text(), "one of a, b, c");
    // An empty choice list leaves "one of " with nothing after it.
    EXPECT_EQ((OptionSpec{ChoiceOption{"", {}}, "empty", "Empty"}.expected_text()), "one of ");
}

TEST(SettingValueDebug, EveryKind) {
    EXPECT_EQ(SettingValue::boolean(true).debug(), "Boolean(true)");
    EXPECT_EQ(SettingValue::color({192, 192, 192}).debug(), "Color((192, 192, 192))");
    EXPECT_EQ(SettingValue::time_format(HourFormat::Auto).debug(), "TimeFormat(Auto)");
    EXPECT_EQ(SettingValue::time_format(HourFormat::Hours24).debug(), "TimeFormat(Hours24)");
    EXPECT_EQ(SettingValue::number(-90).debug(), "Number(-90)");
    EXPECT_EQ(SettingValue::choice("a\"b\\c\n").debug(), "Choice(\"a\\\"b\\\\c\\n\")");
}

TEST(SettingValueEquality, SameKindAndContent) {
    EXPECT_EQ(SettingValue::number(1), SettingValue::number(1));
    EXPECT_NE(SettingValue::number(1), SettingValue::boolean(true));
    // Values of different kinds are never equal, even when their content reads alike, as 12 and
    // Hours12 do.
    EXPECT_NE(SettingValue::number(12), SettingValue::time_format(HourFormat::Hours12));
    EXPECT_NE(SettingValue::choice("a"), SettingValue::choice("b"));
}

}  // namespace
}  // namespace quarvelin
