/*
 * Supplies the kind words that formula error messages quote, and the value equality the style
 * update relies on, in which numbers compare as floating-point values.
 */
#include "formula_access.hpp"

namespace quarvelin::metadata_parser {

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
    // Reached only if kind() returns none of the four kinds listed above.
    return "a text";
}

// A number against a non-number is false, and a NaN never equals an earlier NaN.
bool same_value(const FormulaValue& a, const FormulaValue& b) {
    // Numbers compare as floating-point values, so NaN equals nothing.
    if (const double* x = a.if_number()) {
        const double* y = b.if_number();
        return y != nullptr && *x == *y;
    }
    return a == b;
}

}  // namespace quarvelin::metadata_parser
