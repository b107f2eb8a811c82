// The one value type of the formula engine: a text, a float, an integer, a truth value,
// a tuple of values or nothing. Values are plain owned data; copying is deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <quarvelin/support/result.hpp>

namespace pelorin {

using Int = std::int64_t;
using quarvelin::Result;

class ExpressionError;

// The kind of a value; the order matches the alternatives of Value.
enum class ValueKind : std::uint8_t { String, Float, Int, Boolean, Tuple, Empty };

// "String", "Float", ...
std::string_view kind_name(ValueKind kind);
// "[Int, String]".
std::string kinds_text(const std::vector<ValueKind>& kinds);

struct EmptyValue {
    friend bool operator==(EmptyValue, EmptyValue) { return true; }
};

class Value {
public:
    using TupleType = std::vector<Value>;
    using Data = std::variant<std::string, double, Int, bool, TupleType, EmptyValue>;

    Value() : data_(EmptyValue{}) {}
    static Value from_text(std::string_view text) { return Value(std::in_place_index<0>, text); }
    static Value string(std::string text) { return Value(std::in_place_index<0>, std::move(text)); }
    static Value floating(double value) { return Value(std::in_place_index<1>, value); }
    static Value integer(Int value) { return Value(std::in_place_index<2>, value); }
    static Value boolean(bool value) { return Value(std::in_place_index<3>, value); }
    static Value tuple(TupleType values) { return Value(std::in_place_index<4>, std::move(values)); }
    static Value empty() { return Value(); }

    ValueKind kind() const { return static_cast<ValueKind>(data_.index()); }
    bool is(ValueKind k) const { return kind() == k; }

    // Direct access without a copy; nullptr for another kind.
    const std::string* as_string() const { return std::get_if<0>(&data_); }
    const double* as_float() const { return std::get_if<1>(&data_); }
    const Int* as_int() const { return std::get_if<2>(&data_); }
    const bool* as_boolean() const { return std::get_if<3>(&data_); }
    const TupleType* as_tuple() const { return std::get_if<4>(&data_); }
    const Data& data() const { return data_; }

    // Conversions used by operators and built-in functions. Each failure carries a copy of
    // the value.
    Result<std::string, ExpressionError> read_string() const;
    Result<Int, ExpressionError> read_int() const;
    // A Float as it is; an Int as the nearest double (ties to even).
    Result<double, ExpressionError> read_number() const;
    Result<bool, ExpressionError> read_boolean() const;
    // A copy of the elements of a Tuple holding lowest to highest (inclusive) elements.
    Result<TupleType, ExpressionError> read_tuple_in_range(std::size_t lowest, std::size_t highest) const;
    // Passes for String, Float and Int.
    Result<void, ExpressionError> check_number_or_string() const;

    // A String's bare text; anything else in its Display form.
    std::string plain_text() const;
    // Display form: "a" for a String (quotes added, nothing escaped), 1 / 0.5 for Floats,
    // (1, "a") for Tuples, () for Empty.
    std::string display() const;
    // Debug form: String("a\"b"), Float(1.0), Int(3), Boolean(true), Tuple([Int(1)]), Empty.
    std::string debug() const;

    // The same test as the free function equals below.
    static bool equals(const Value& a, const Value& b);

private:
    template <std::size_t I, class Arg>
    Value(std::in_place_index_t<I> index, Arg&& arg) : data_(index, std::forward<Arg>(arg)) {}
    Data data_;
};

// Same kind and equal content: IEEE equality for Floats, element-wise for Tuples.
bool equals(const Value& a, const Value& b);
// True when some element of the list equals the value.
bool contains_value(const std::vector<Value>& list, const Value& value);

}  // namespace pelorin

#include "pelorin/error.hpp"
