#include "quarvelin/metadata/formula/value_expression.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "quarvelin/support/debug.hpp"

namespace quarvelin {
namespace {

// The 32-bit float nearest to a double, with round-to-nearest-even at the top of the range:
// a magnitude from FLT_MAX + half an ulp (2^128 - 2^103) up becomes infinity, anything
// below it FLT_MAX. Plain conversion of an out-of-range double is undefined behaviour.
float nearest_float(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kToInfinity = 0x1.ffffffp127;  // FLT_MAX + 2^103
    const double magnitude = std::fabs(value);
    const float sign = value < 0 ? -1.0f : 1.0f;
    if (magnitude >= kToInfinity) return sign * std::numeric_limits<float>::infinity();
    if (magnitude > kMax) return sign * std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

// The formula as a message quotes it: whole, unless it is longer than a formula may be;
// then its first 40 bytes (cut before a character, never inside one) and "...".
std::string quoted(std::string_view formula) {
    if (formula.size() <= kMaxFormulaBytes) return std::string(formula);
    std::size_t end = 40;
    while (end > 0 && (static_cast<unsigned char>(formula[end]) & 0xc0) == 0x80) --end;
    return std::string(formula.substr(0, end)) + "...";
}

}  // namespace

Result<ValueExpression> ValueExpression::compile(std::string_view formula, const SettingsMap& options) {
    auto compiled = compile_formula(formula, options);
    if (!compiled) return fail(fmt::format("formula '{}' does not parse: {}", quoted(formula), compiled.error()));
    ValueExpression expression(std::string(formula), std::move(compiled).value());
    auto test_run = expression.formula_->evaluate(ClockTime::test_time());
    if (!test_run) return fail(fmt::format("formula '{}' fails: {}", formula, test_run.error()));
    return expression;
}

Result<FormulaValue> ValueExpression::evaluate(const std::optional<ClockTime>& time) const {
    auto value = formula_->evaluate(time);
    if (!value) return fail(fmt::format("formula '{}' fails: {}", source_, value.error()));
    return value;
}

float ValueExpression::number_at(const ClockTime& time) const {
    const auto value = formula_->evaluate(time);
    if (!value) return 0.0f;
    if (const bool* truth = value->if_boolean()) return *truth ? 1.0f : 0.0f;
    const auto number = value->as_number();
    return number ? nearest_float(*number) : 0.0f;
}

std::string ValueExpression::debug() const { return debug_variant("ValueExpression", debug_text(source_)); }

}  // namespace quarvelin
