/*
 * Implements the value type's checked readers, its two text forms and structural equality. Each
 * read_* method returns the payload or fails with an ExpressionError that names the expected kind
 * and carries the offending value. read_number also accepts an Int by widening it to double.
 * display gives user-facing text (strings quoted, tuples in parentheses), while debug gives
 * kind-tagged text such as Int(3) or Tuple([...]). Both forms recurse through tuple elements via
 * helpers that append into a single buffer. equals checks the kind first and then the payload, and
 * contains_value is a linear search built on it.
 */
#include "pelorin/value.hpp"

#include <quarvelin/support/debug.hpp>
#include <quarvelin/support/numbers.hpp>

#include "pelorin/error.hpp"

namespace pelorin {

using quarvelin::fail;

std::string_view kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::String:
            return "String";
        case ValueKind::Float:
            return "Float";
        case ValueKind::Int:
            return "Int";
        case ValueKind::Boolean:
            return "Boolean";
        case ValueKind::Tuple:
            return "Tuple";
        case ValueKind::Empty:
            return "Empty";
    }
    // Reached only when kind holds a value outside the six listed enumerators; such a value is
    // named Empty.
    return "Empty";
}

// Maps each kind to its name and passes the list to quarvelin::debug_list, keeping input order and
// duplicates.
std::string kinds_text(const std::vector<ValueKind>& kinds) {
    std::vector<std::string> names;
    names.reserve(kinds.size());
    for (ValueKind kind : kinds) names.emplace_back(kind_name(kind));
    return quarvelin::debug_list(names);
}

// Returns a copy of the held string; every other kind, Empty included, fails with NotString
// carrying this value.
Result<std::string, ExpressionError> Value::read_string() const {
    if (const auto* s = as_string()) return *s;
    return fail(ExpressionError::with_value(ErrorKind::NotString, *this));
}

Result<Int, ExpressionError> Value::read_int() const {
    if (const auto* i = as_int()) return *i;
    return fail(ExpressionError::with_value(ErrorKind::NotInt, *this));
}

// A Float is returned unchanged and an Int is converted to double, which rounds large magnitudes:
// 9223372036854775807 becomes 9.223372036854776e18.
Result<double, ExpressionError> Value::read_number() const {
    if (const auto* f = as_float()) return *f;
    if (const auto* i = as_int()) return static_cast<double>(*i);
    return fail(ExpressionError::with_value(ErrorKind::NotNumber, *this));
}

Result<bool, ExpressionError> Value::read_boolean() const {
    if (const auto* b = as_boolean()) return *b;
    return fail(ExpressionError::with_value(ErrorKind::NotBoolean, *this));
}

// Both bounds are inclusive: with lowest 2 and highest 3, tuples of 2 or 3 elements pass and one
// of 4 fails with tuple_length_range. A non-tuple fails earlier with NotTuple. The elements are
// returned as a copy.
Result<Value::TupleType, ExpressionError> Value::read_tuple_in_range(std::size_t lowest, std::size_t highest) const {
    const auto* t = as_tuple();
    if (t == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotTuple, *this));
    if (t->size() < lowest || t->size() > highest)
        return fail(ExpressionError::tuple_length_range(lowest, highest, *this));
    return *t;
}

// Accepts String, Float and Int and returns an empty success; Boolean, Tuple and Empty fail with
// NotNumberOrString.
Result<void, ExpressionError> Value::check_number_or_string() const {
    switch (kind()) {
        case ValueKind::String:
        case ValueKind::Float:
        case ValueKind::Int:
            return {};
        default:
            return fail(ExpressionError::with_value(ErrorKind::NotNumberOrString, *this));
    }
}

// A top-level string comes back without the quotes display adds, but strings nested inside a tuple
// still print quoted.
std::string Value::plain_text() const {
    if (const auto* s = as_string()) return *s;
    return display();
}

namespace {

// Appends instead of returning so that nested tuples write into one buffer; recursion depth
// follows tuple nesting. Empty and a zero-element tuple both print as ().
void append_display(std::string& out, const Value& value) {
    switch (value.kind()) {
        case ValueKind::String:
            out += '"';
            out += *value.as_string();
            out += '"';
            break;
        case ValueKind::Float:
            out += quarvelin::display_f64(*value.as_float());
            break;
        case ValueKind::Int:
            out += std::to_string(*value.as_int());
            break;
        case ValueKind::Boolean:
            out += *value.as_boolean() ? "true" : "false";
            break;
        case ValueKind::Tuple: {
            out += '(';
            // The flag places ", " only between elements, so a two-element tuple prints as (1,
            // "a") with no trailing separator.
            bool first = true;
            for (const Value& element : *value.as_tuple()) {
                if (!first) out += ", ";
                first = false;
                append_display(out, element);
            }
            out += ')';
            break;
        }
        case ValueKind::Empty:
            out += "()";
            break;
    }
}

// Tags every value with its kind, escaping strings through debug_text and floats through
// debug_f64. Unlike display, it tells Empty (bare Empty) apart from a zero-element tuple
// (Tuple([])).
void append_debug(std::string& out, const Value& value) {
    switch (value.kind()) {
        case ValueKind::String:
            out += "String(";
            out += quarvelin::debug_text(*value.as_string());
            out += ')';
            break;
        case ValueKind::Float:
            out += "Float(";
            out += quarvelin::debug_f64(*value.as_float());
            out += ')';
            break;
        case ValueKind::Int:
            out += "Int(";
            out += std::to_string(*value.as_int());
            out += ')';
            break;
        case ValueKind::Boolean:
            out += *value.as_boolean() ? "Boolean(true)" : "Boolean(false)";
            break;
        case ValueKind::Tuple: {
            out += "Tuple([";
            bool first = true;
            for (const Value& element : *value.as_tuple()) {
                if (!first) out += ", ";
                first = false;
                append_debug(out, element);
            }
            out += "])";
            break;
        }
        case ValueKind::Empty:
            out += "Empty";
            break;
    }
}

}  // namespace

std::string Value::display() const {
    std::string out;
    append_display(out, *this);
    return out;
}

std::string Value::debug() const {
    std::string out;
    append_debug(out, *this);
    return out;
}

// Kinds must match exactly, so Int 1 and Float 1.0 are unequal. Floats use ==, so NaN never equals
// itself and 0.0 equals -0.0. Tuples compare length first and then elements in order, stopping at
// the first difference. Two Empty values are always equal.
bool equals(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ValueKind::String:
            return *a.as_string() == *b.as_string();
        case ValueKind::Float:
            return *a.as_float() == *b.as_float();
        case ValueKind::Int:
            return *a.as_int() == *b.as_int();
        case ValueKind::Boolean:
            return *a.as_boolean() == *b.as_boolean();
        case ValueKind::Tuple: {
            const auto& x = *a.as_tuple();
            const auto& y = *b.as_tuple();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!equals(x[i], y[i])) return false;
            return true;
        }
        case ValueKind::Empty:
            return true;
    }
    // Reached only for a kind outside the listed enumerators.
    return false;
}

// Qualified because, inside the class, unqualified lookup would find this member itself instead of
// the free function.
bool Value::equals(const Value& a, const Value& b) { return pelorin::equals(a, b); }

// Linear scan using equals, so an Int 1 is not found in a list holding Float 1.0, a NaN is never
// found, and an empty list gives false.
bool contains_value(const std::vector<Value>& list, const Value& value) {
    for (const Value& element : list)
        if (equals(element, value)) return true;
    return false;
}

}  // namespace pelorin
