/*
 * Supplies the pelorin evaluator with variables and functions for a face formula. Identifiers
 * starting with "__" resolve first to fields of the clock time, if one was given, then to option
 * values. Calls go to the color functions mix, darken and lighten, which check their tuple
 * argument against a table. error_text turns evaluator errors into user text, writing "$" where
 * the internal "__" prefix stands.
 */
#include "quarvelin/metadata/formula/formula_context.hpp"

#include <vector>

#include "quarvelin/metadata/formula/color.hpp"

namespace quarvelin {
namespace {

using pelorin::ExpressionError;
using pelorin::Value;

// The order must match FormulaContext::kTimeNames, because lookup_variable picks a value by its
// position there. The fifth entry is the 12-hour hour: 0 gives 12, 13 gives 1, 12 gives 12.
std::array<pelorin::Int, 10> time_values(const ClockTime& time) {
    return {
        time.hour,
        time.minute,
        time.second,
        time.millisecond,
        (time.hour + 11) % 12 + 1,
        time.date.year,
        time.date.month,
        time.date.day,
        time.date.weekday(),
        time.date.yearday(),
    };
}

// colors is how many leading color arguments the function takes; the argument tuple holds that
// many plus one share. usage is the text shown for any malformed call.
struct ColorFunctionInfo {
    std::string_view name;
    ColorFunction function;
    std::size_t colors;
    std::string_view usage;
};

constexpr std::array<ColorFunctionInfo, 3> kColorFunctions = {{
    {"mix", ColorFunction::Mix, 2, "mix(color, color, share)"},
    {"darken", ColorFunction::Darken, 1, "darken(color, share)"},
    {"lighten", ColorFunction::Lighten, 1, "lighten(color, share)"},
}};

}  // namespace

// Without a time, time_ stays empty and every time variable is unbound.
FormulaContext::FormulaContext(const std::optional<ClockTime>& time, std::span<const OptionVariable> options)
    : options_(options) {
    if (time) time_ = time_values(*time);
}

std::optional<Value> FormulaContext::get_value(std::string_view identifier) const {
    return lookup_variable(*this, identifier);
}

Result<Value, ExpressionError> FormulaContext::call_function(std::string_view identifier,
                                                             const Value& argument) const {
    return call_color_function(identifier, argument);
}

// Only "__"-prefixed identifiers are variables, and the prefix is stripped before matching. Time
// names are searched before options, so an option that shares a time name is hidden whenever a
// time is present. Anything unmatched is nullopt, which the evaluator reports as unbound.
std::optional<Value> lookup_variable(const FormulaContext& context, std::string_view identifier) {
    if (identifier.size() < 2 || identifier.substr(0, 2) != "__") return std::nullopt;
    const std::string_view name = identifier.substr(2);
    if (context.time_) {
        for (std::size_t i = 0; i < FormulaContext::kTimeNames.size(); ++i)
            if (FormulaContext::kTimeNames[i] == name) return Value::integer((*context.time_)[i]);
    }
    for (const auto& [option, value] : context.options_)
        if (option == name) return value;
    return std::nullopt;
}

Result<Value, ExpressionError> call_color_function(std::string_view name, const Value& argument) {
    const ColorFunctionInfo* info = nullptr;
    for (const ColorFunctionInfo& candidate : kColorFunctions)
        if (candidate.name == name) info = &candidate;
    // A name not in the table is reported as an unbound function, not as a usage error.
    if (info == nullptr) return quarvelin::fail(ExpressionError::unbound_function(std::string(name)));

    // Every shape error gives the same "write ..." text, built from the matched function's usage.
    const auto usage = [info] { return quarvelin::fail(ExpressionError::custom("write " + std::string(info->usage))); };
    const Value::TupleType* elements = argument.as_tuple();
    // The argument must be a tuple of exactly colors + 1 elements: three for mix, two for darken
    // and lighten.
    if (elements == nullptr || elements->size() != info->colors + 1) return usage();
    std::vector<Rgb> colors;
    for (std::size_t i = 0; i < info->colors; ++i) {
        // Each color slot must be a string that parse_color accepts; a number or an unparsable
        // text both give the usage error.
        const std::string* text = (*elements)[i].as_string();
        const auto color = text ? parse_color(*text) : std::nullopt;
        if (!color) return usage();
        colors.push_back(*color);
    }
    const Value& share = elements->back();
    // The share is the last element and must be an Int or a Float before it is read as a number.
    if (!share.is(pelorin::ValueKind::Float) && !share.is(pelorin::ValueKind::Int)) return usage();
    const auto number = share.read_number();
    if (!number) return usage();
    // The result is the mixed color formatted back into text, so it can be passed to another color
    // function.
    return Value::string(format_color(mix_rgb(info->function, colors, *number)));
}

// An unbound variable with the "__" prefix is named as "$name". One without the prefix means a
// bare name was written, so the hint about $ is added. For other errors, each "__" pair in the
// message, scanned left to right, becomes "$": "___x" gives "$_x".
std::string error_text(const ExpressionError& error) {
    if (error.kind() == pelorin::ErrorKind::UnboundVariable) {
        const std::string& identifier = error.text();
        if (identifier.size() >= 2 && identifier.compare(0, 2, "__") == 0)
            return "unknown variable $" + identifier.substr(2);
        return "unknown name " + identifier + ": variables are written with $, such as $hour";
    }
    const std::string message = error.message();
    std::string text;
    text.reserve(message.size());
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
