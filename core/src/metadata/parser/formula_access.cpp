/*
 * Thin forwarding functions over ValueExpression and FormulaValue that give the face parser one
 * narrow set of formula operations. Compilation, evaluation with or without the formula's own text
 * in front, value kinds and conversions, and value comparison all pass straight through, except
 * same_value, which treats numbers specially.
 */
#include "formula_access.hpp"

#include <fmt/format.h>

namespace quarvelin::metadata_parser {

ClockTime test_time() { return ClockTime::test_time(); }

Result<ValueExpression> compile(std::string_view text, const SettingsMap& options) {
    return ValueExpression::compile(text, options);
}

Result<FormulaValue> evaluate_bare(const ValueExpression& expression,
                                   const std::optional<ClockTime>& time) {
    return expression.formula().evaluate(time);
}

Result<FormulaValue> evaluate_full(const ValueExpression& expression,
                                   const std::optional<ClockTime>& time) {
    return expression.evaluate(time);
}

const std::string& source_of(const ValueExpression& expression) { return expression.source(); }

// The switch names every kind; the trailing return covers an enum value outside them.
std::string_view kind_word(const FormulaValue& value) {
    switch (value.kind()) {
        case FormulaValue::Kind::Number:
            return "a number";
        case FormulaValue::Kind::Boolean:
            return "true or false";
        case FormulaValue::Kind::Color:
            return "a color";
        case FormulaValue::Kind::Text:
            return "a text";
    }
    return "a text";
}

std::optional<bool> value_as_bool(const FormulaValue& value) { return value.as_bool(); }
std::optional<Rgb> value_as_color(const FormulaValue& value) { return value.as_color(); }
std::optional<double> value_as_number(const FormulaValue& value) { return value.as_number(); }
const std::string* value_text(const FormulaValue& value) { return value.if_text(); }
FormulaValue boolean_value(bool value) { return FormulaValue::boolean(value); }
FormulaValue color_value(Rgb value) { return FormulaValue::color(value); }

bool same_value(const FormulaValue& a, const FormulaValue& b) {
    // Numbers compare as floating-point values, so NaN equals nothing.
    if (const double* x = a.if_number()) {
        const double* y = b.if_number();
        // A number never equals a non-number. Since the comparison is ==, 0.0 and -0.0 count as
        // the same.
        return y != nullptr && *x == *y;
    }
    // Values that are not numbers use FormulaValue's own equality.
    return a == b;
}

std::string debug_expression(const ValueExpression& expression) { return expression.debug(); }

}  // namespace quarvelin::metadata_parser
