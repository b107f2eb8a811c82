// The bodies of the built-in functions and the argument checks they share.
#pragma once

#include "pelorin/builtin.hpp"

namespace pelorin::builtin {

using Test = bool (*)(double);
using Outcome = Result<Value, ExpressionError>;

// The elements of a Tuple of exactly `length` elements: NotTuple, then TupleLength.
Result<const Value::TupleType*, ExpressionError> tuple_of(const Value& argument, std::size_t length);

// Numbers and rounding, bit operations, math:: (builtin_math.cpp).
Outcome floor_(const Value& argument, Test);
Outcome round_(const Value& argument, Test);
Outcome ceil_(const Value& argument, Test);
Outcome bitand_(const Value& argument, Test);
Outcome bitor_(const Value& argument, Test);
Outcome bitxor_(const Value& argument, Test);
Outcome bitnot_(const Value& argument, Test);
Outcome shl_(const Value& argument, Test);
Outcome shr_(const Value& argument, Test);
Outcome abs_(const Value& argument, Test);
Outcome classify(const Value& argument, Test test);
bool is_nan(double x);
bool is_finite(double x);
bool is_infinite(double x);
bool is_normal(double x);

// The math:: functions of one and two numbers, by name; nullptr for another name.
BuiltinFunction::Body find_math(std::string_view name);

}  // namespace pelorin::builtin
