/*
 * Supplies the engine with variables and functions during one evaluation. get_value resolves "__"
 * identifiers first to time fields, and only when a time was given, then to option values.
 * call_function serves the colour functions mix, darken and lighten, which take and return colours
 * as text. error_text turns engine errors back into face wording, with "$" in place of "__".
 */
#include "quarvelin/metadata/formula/formula_context.hpp"

#include <vector>

#include "quarvelin/color/color.hpp"

namespace quarvelin {
namespace {

using pelorin::ExpressionError;
using pelorin::Value;

// The time variable at `index` of FormulaContext::kTimeNames; only the one asked for is
// worked out.
pelorin::Int time_value(const ClockTime& time, std::size_t index) {
    switch (index) {
        case 0:
            return time.hour;
        case 1:
            return time.minute;
        case 2:
            return time.second;
        case 3:
            return time.millisecond;
        case 4:
            // Maps hour 0 to 12 and hour 14 to 2: (0 + 11) % 12 + 1 = 12 and (14 + 11) % 12 + 1 =
            // 2.
            return (time.hour + 11) % 12 + 1;
        case 5:
            return time.date.year;
        case 6:
            return time.date.month;
        case 7:
            return time.date.day;
        case 8:
            return time.date.weekday();
        // Every index from 9 up gives the day of the year.
        default:
            return time.date.yearday();
    }
}

struct ColorFunctionInfo {
    std::string_view name;
    ColorFunction function;
    // How many colour arguments come before the final share.
    std::size_t colors;
    std::string_view usage;
};

constexpr std::array<ColorFunctionInfo, 3> kColorFunctions = {{
    {"mix", ColorFunction::Mix, 2, "mix(color, color, share)"},
    {"darken", ColorFunction::Darken, 1, "darken(color, share)"},
    {"lighten", ColorFunction::Lighten, 1, "lighten(color, share)"},
}};

// mix, darken and lighten; any other name gives UnboundFunction.
Result<Value, ExpressionError> call_color_function(std::string_view name, const Value& argument) {
    const ColorFunctionInfo* info = nullptr;
    for (const ColorFunctionInfo& candidate : kColorFunctions)
        if (candidate.name == name) info = &candidate;
    if (info == nullptr) return quarvelin::fail(ExpressionError::unbound_function(std::string(name)));

    // Every kind of argument fault gives the same usage text, naming the expected call.
    const auto usage = [info] { return quarvelin::fail(ExpressionError::custom("write " + std::string(info->usage))); };
    const Value::TupleType* elements = argument.as_tuple();
    // The argument must be a tuple of exactly colors + 1 elements: three for mix, two for darken
    // and lighten.
    if (elements == nullptr || elements->size() != info->colors + 1) return usage();
    std::vector<Rgb> colors;
    for (std::size_t i = 0; i < info->colors; ++i) {
        // Colours arrive as text, whether from a rewritten literal, an option or a nested colour
        // function; parse_color decides what is accepted.
        const std::string* text = (*elements)[i].as_string();
        const auto color = text ? parse_color(*text) : std::nullopt;
        if (!color) return usage();
        colors.push_back(*color);
    }
    // Only an integer or a float reads as a number.
    const auto share = elements->back().read_number();
    if (!share) return usage();
    // The result is colour text again, so calls can nest, and typed turns the outer result into a
    // Color.
    return Value::string(format_color(mix_rgb(info->function, colors, *share)));
}

}  // namespace

FormulaContext::FormulaContext(const std::optional<ClockTime>& time, std::span<const OptionVariable> options)
    : time_(time), options_(options) {}

std::optional<Value> FormulaContext::get_value(std::string_view identifier) const {
    // Only rewritten "$" names resolve. A bare word such as "hour" gets no value and is later
    // reported as an unknown name.
    if (!identifier.starts_with("__")) return std::nullopt;
    const std::string_view name = identifier.substr(2);
    // Without a time, the time names fall through to the options, so an option called "hour" then
    // becomes visible.
    if (time_) {
        for (std::size_t i = 0; i < kTimeNames.size(); ++i)
            if (kTimeNames[i] == name) return Value::integer(time_value(*time_, i));
    }
    // Options are searched in order, and the first one whose name matches wins.
    for (const auto& [option, value] : options_)
        if (option == name) return value;
    return std::nullopt;
}

Result<Value, ExpressionError> FormulaContext::call_function(std::string_view identifier, const Value& argument) const {
    return call_color_function(identifier, argument);
}

std::string error_text(const ExpressionError& error) {
    // Unbound names get face wording: "__nosuch" gives "unknown variable $nosuch", and any other
    // name gets a hint to write variables with $.
    if (error.kind() == pelorin::ErrorKind::UnboundVariable) {
        const std::string& identifier = error.text();
        if (identifier.starts_with("__")) return "unknown variable $" + identifier.substr(2);
        return "unknown name " + identifier + ": variables are written with $, such as $hour";
    }
    const std::string message = error.message();
    std::string text;
    text.reserve(message.size());
    // Each "__" pair in the engine message becomes one "$", so "__f" reads "$f"; a single
    // underscore is kept.
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '_' && i + 1 < message.size() && message[i + 1] == '_') {
            text += '$';
            ++i;
        } else {
            text += message[i];
        }
    }
    return text;
}

}  // namespace quarvelin
