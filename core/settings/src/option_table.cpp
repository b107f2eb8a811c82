/*
 * Turns text into setting values for each option kind, and describes what each kind expects. The
 * free parsers trim their input and give nothing for any text they cannot read. OptionSpec's three
 * methods dispatch on the spec's kind variant through one overload set of lambdas, so each kind's
 * parse rule, expected wording and default sit side by side. settings_from_args uses parse_value
 * to check an override and expected_text for the wording of its warning.
 */
#include "quarvelin/settings/option_table.hpp"

#include <fmt/format.h>

#include <limits>

#include "quarvelin/support/text.hpp"

namespace quarvelin {
namespace {

// Overloaded merges several lambdas into one visitor, so std::visit calls the lambda whose
// parameter type matches the alternative the variant holds.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::optional<HourFormat> parse_time_format(std::string_view text) {
    const std::string_view word = trim(text);
    // Only the exact lower-case words match after trimming, so "Auto" and "12h" give nothing.
    if (word == "auto") return HourFormat::Auto;
    if (word == "12") return HourFormat::Hours12;
    if (word == "24") return HourFormat::Hours24;
    return std::nullopt;
}

std::optional<std::int32_t> parse_number(std::string_view text) {
    std::string_view rest = trim(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    // Accumulate the magnitude in 64 bits; stop as soon as it leaves the 32-bit range, so
    // any number of leading zeros is fine and no run of digits can overflow.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // For "2147483648" the last digit lifts the magnitude one past the positive limit, so it
        // fails. "-2147483648" equals the negative limit of 2^31 and passes.
        if (magnitude > limit) return std::nullopt;
    }
    // The 64-bit magnitude is negated before the cast, so -2^31 stays exact. "-0" gives 0.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::string> parse_option_word(std::string_view text) {
    const std::string_view word = trim(text);
    if (word.empty()) return std::nullopt;
    for (const char c : word) {
        // Only lower-case ASCII letters, digits and underscore pass, so "Dark" and "dark-2" are
        // refused.
        const bool fits = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_';
        if (!fits) return std::nullopt;
    }
    return std::string(word);
}

std::optional<SettingValue> OptionSpec::parse_value(std::string_view text) const {
    return std::visit(Overloaded{
                          [&](const BooleanOption&) -> std::optional<SettingValue> {
                              // Boolean text is compared untrimmed and case-sensitively, unlike
                              // the other kinds, so " true" and "True" both fail.
                              if (text == "true") return SettingValue::boolean(true);
                              if (text == "false") return SettingValue::boolean(false);
                              return std::nullopt;
                          },
                          [&](const ColorOption&) -> std::optional<SettingValue> {
                              if (const auto color = parse_color(text)) return SettingValue::color(*color);
                              return std::nullopt;
                          },
                          [&](const TimeFormatOption&) -> std::optional<SettingValue> {
                              if (const auto format = parse_time_format(text))
                                  return SettingValue::time_format(*format);
                              return std::nullopt;
                          },
                          [&](const NumberOption& option) -> std::optional<SettingValue> {
                              const auto number = parse_number(text);
                              // Both bounds are inclusive. With a minimum of 50 and a maximum of
                              // 100, "50" and "100" pass, while "49" and "101" fail.
                              if (number && *number >= option.min && *number <= option.max)
                                  return SettingValue::number(*number);
                              return std::nullopt;
                          },
                          [&](const ChoiceOption& option) -> std::optional<SettingValue> {
                              const std::string_view word = trim(text);
                              // The trimmed text must equal a choice value exactly and is never
                              // matched against a label. The stored word is a copy of the table's
                              // value.
                              for (const ChoiceItem& item : option.choices)
                                  if (item.value == word) return SettingValue::choice(std::string(item.value));
                              return std::nullopt;
                          },
                      },
                      kind);
}

std::string OptionSpec::expected_text() const {
    return std::visit(Overloaded{
                          [](const BooleanOption&) -> std::string { return "true or false"; },
                          [](const ColorOption&) -> std::string { return "a color like #rrggbb"; },
                          [](const TimeFormatOption&) -> std::string { return "auto, 12 or 24"; },
                          [](const NumberOption& option) -> std::string {
                              return fmt::format("a whole number from {} to {}", option.min, option.max);
                          },
                          [](const ChoiceOption& option) -> std::string {
                              // Choices are joined with ", " in table order. An option with no
                              // choices yields "one of " with nothing after it.
                              std::string text = "one of ";
                              for (std::size_t i = 0; i < option.choices.size(); ++i) {
                                  if (i > 0) text += ", ";
                                  text += option.choices[i].value;
                              }
                              return text;
                          },
                      },
                      kind);
}

SettingValue OptionSpec::default_value() const {
    return std::visit(Overloaded{
                          [](const BooleanOption& o) { return SettingValue::boolean(o.default_value); },
                          [](const ColorOption& o) { return SettingValue::color(o.default_value); },
                          [](const TimeFormatOption& o) { return SettingValue::time_format(o.default_value); },
                          [](const NumberOption& o) { return SettingValue::number(o.default_value); },
                          [](const ChoiceOption& o) { return SettingValue::choice(std::string(o.default_value)); },
                      },
                      kind);
}

}  // namespace quarvelin
