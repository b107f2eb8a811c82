// Static descriptions of options (kind, default, bounds, name, label) and the text readers
// shared by the settings, the registry store, the settings dialog and the face parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarvelin/settings/setting_value.hpp"

namespace quarvelin {

struct BooleanOption {
    bool default_value = false;
};
struct ColorOption {
    Rgb default_value;
};
struct TimeFormatOption {
    HourFormat default_value = HourFormat::Auto;
};
struct NumberOption {
    std::int32_t default_value = 0;
    std::int32_t min = 0;  // inclusive
    std::int32_t max = 0;  // inclusive
};
struct ChoiceItem {
    std::string_view value;
    std::string_view label;
};
struct ChoiceOption {
    std::string_view default_value;
    std::vector<ChoiceItem> choices;  // in display order
};

// The kind of an option with its default; the alternatives follow SettingValue::Kind.
using OptionKind = std::variant<BooleanOption, ColorOption, TimeFormatOption, NumberOption, ChoiceOption>;

// One option of a table. Tables are program data: their texts live as long as the program.
struct OptionSpec {
    OptionKind kind;
    std::string_view name;   // setting key, registry value name and "--" override name
    std::string_view label;  // shown to the user

    // The value of this option's kind that the text gives, or nothing.
    std::optional<SettingValue> parse_value(std::string_view text) const;
    // What the option accepts, in words: "true or false", "a whole number from 50 to 100".
    std::string expected_text() const;
    // The default as a value of the kind's variant.
    SettingValue default_value() const;
};

// Trimmed "auto", "12" or "24" (case-sensitive).
std::optional<HourFormat> parse_time_format(std::string_view text);

// Trimmed, an optional single sign, then one or more ASCII digits in the signed 32-bit range.
std::optional<std::int32_t> parse_number(std::string_view text);

// Trimmed and non-empty, only "0"-"9", "a"-"z" and "_".
std::optional<std::string> parse_option_word(std::string_view text);

}  // namespace quarvelin
