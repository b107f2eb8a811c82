// Rounding, bit operations and the math:: family.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <quarvelin/support/numbers.hpp>

#include "builtin_parts.hpp"

namespace pelorin::builtin {

using quarvelin::fail;

// Used by the general and text functions as well: it gives the elements of a Tuple of exactly
// `length` elements, as a pointer into `argument` that stays valid only while `argument` lives. A
// non-Tuple fails with NotTuple and a wrong count with TupleLength.
Result<const Value::TupleType*, ExpressionError> tuple_of(const Value& argument, std::size_t length) {
    const auto* elements = argument.as_tuple();
    if (elements == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotTuple, argument));
    if (elements->size() != length) return fail(ExpressionError::tuple_length(length, argument));
    return elements;
}

namespace {

// One number in, one Float out: an Int is read as a double first, so floor(2) gives Float 2.0, not
// Int 2.
template <double (*F)(double)>
Outcome of_number(const Value& argument, Test) {
    auto x = argument.read_number();
    QV_TRY(x);
    return Value::floating(F(*x));
}

// The two elements of a pair, each read by `Read`.
template <class T, Result<T, ExpressionError> (Value::*Read)() const>
Result<std::pair<T, T>, ExpressionError> pair_of(const Value& argument) {
    auto elements = tuple_of(argument, 2);
    QV_TRY(elements);
    // The first element is read before the second, so a pair with two bad elements reports the
    // first.
    auto a = ((**elements)[0].*Read)();
    QV_TRY(a);
    auto b = ((**elements)[1].*Read)();
    QV_TRY(b);
    return std::pair<T, T>(*a, *b);
}

// Both elements go through read_number, so Ints and Floats mix freely: math::pow((2, 3)) gives
// Float 8.0.
template <double (*F)(double, double)>
Outcome of_pair(const Value& argument, Test) {
    auto pair = pair_of<double, &Value::read_number>(argument);
    QV_TRY(pair);
    return Value::floating(F(pair->first, pair->second));
}

// Both elements go through read_int, and the result is an Int.
template <Int (*F)(Int, Int)>
Outcome of_int_pair(const Value& argument, Test) {
    auto pair = pair_of<Int, &Value::read_int>(argument);
    QV_TRY(pair);
    return Value::integer(F(pair->first, pair->second));
}

double f_floor(double x) { return std::floor(x); }
double f_round(double x) { return quarvelin::round_half_away(x); }
double f_ceil(double x) { return std::ceil(x); }
double f_ln(double x) { return std::log(x); }
double f_log2(double x) { return std::log2(x); }
double f_log10(double x) { return std::log10(x); }
// Change of base: math::log((8, 2)) is ln 8 / ln 2, which is 3 up to rounding.
double f_log(double x, double base) { return std::log(x) / std::log(base); }
double f_exp(double x) { return std::exp(x); }
double f_exp2(double x) { return std::exp2(x); }
double f_pow(double x, double y) { return std::pow(x, y); }
double f_sqrt(double x) { return std::sqrt(x); }
double f_cbrt(double x) { return std::cbrt(x); }
double f_hypot(double x, double y) { return std::hypot(x, y); }
double f_cos(double x) { return std::cos(x); }
double f_sin(double x) { return std::sin(x); }
double f_tan(double x) { return std::tan(x); }
double f_acos(double x) { return std::acos(x); }
double f_asin(double x) { return std::asin(x); }
double f_atan(double x) { return std::atan(x); }
// The first element is y and the second x, as for std::atan2: math::atan2((1, 0)) is π/2.
double f_atan2(double y, double x) { return std::atan2(y, x); }
double f_cosh(double x) { return std::cosh(x); }
double f_sinh(double x) { return std::sinh(x); }
double f_tanh(double x) { return std::tanh(x); }
double f_acosh(double x) { return std::acosh(x); }
double f_asinh(double x) { return std::asinh(x); }
// Uses atanh(x) = ½·ln((1 + x)/(1 − x)), written as ½·log1p(2x/(1 − x)). At x = 0.5 this is ½·ln 3
// ≈ 0.549; at x = 1 the division gives +inf, so the result is +inf.
double f_atanh(double x) { return 0.5 * std::log1p(2.0 * x / (1.0 - x)); }

Int i_and(Int a, Int b) { return a & b; }
Int i_or(Int a, Int b) { return a | b; }
Int i_xor(Int a, Int b) { return a ^ b; }
// Amounts are taken modulo 64, so a negative amount counts from the top.
Int i_shl(Int a, Int b) {
    // Shifting the unsigned form keeps the shift defined for a negative a and for bits shifted
    // past the top. For example, shl((1, 65)) shifts by 1 and gives 2, and shl((1, -1)) shifts by
    // 63 and gives the smallest Int.
    return static_cast<Int>(static_cast<std::uint64_t>(a) << (static_cast<std::uint64_t>(b) & 63));
}
// A signed right shift, so the sign bit is copied in: shr((-8, 1)) is -4.
Int i_shr(Int a, Int b) { return a >> (static_cast<std::uint64_t>(b) & 63); }

}  // namespace

Outcome floor_(const Value& argument, Test t) { return of_number<f_floor>(argument, t); }
Outcome round_(const Value& argument, Test t) { return of_number<f_round>(argument, t); }
Outcome ceil_(const Value& argument, Test t) { return of_number<f_ceil>(argument, t); }
Outcome bitand_(const Value& argument, Test t) { return of_int_pair<i_and>(argument, t); }
Outcome bitor_(const Value& argument, Test t) { return of_int_pair<i_or>(argument, t); }
Outcome bitxor_(const Value& argument, Test t) { return of_int_pair<i_xor>(argument, t); }
Outcome shl_(const Value& argument, Test t) { return of_int_pair<i_shl>(argument, t); }
Outcome shr_(const Value& argument, Test t) { return of_int_pair<i_shr>(argument, t); }

Outcome bitnot_(const Value& argument, Test) {
    auto a = argument.read_int();
    QV_TRY(a);
    // Flips every bit; in two's complement, bitnot(0) is -1 and bitnot(5) is -6.
    return Value::integer(~*a);
}

Outcome abs_(const Value& argument, Test) {
    // An Int stays an Int here, unlike with the rounding functions.
    if (const Int* i = argument.as_int()) {
        // The smallest Int has no positive counterpart and stays itself.
        if (*i == std::numeric_limits<Int>::min()) return Value::integer(*i);
        return Value::integer(*i < 0 ? -*i : *i);
    }
    if (const double* f = argument.as_float()) {
        // Clearing the sign bit turns -0.0 into 0.0 and also drops the sign of a NaN.
        const auto bits = std::bit_cast<std::uint64_t>(*f) & ~(std::uint64_t{1} << 63);
        return Value::floating(std::bit_cast<double>(bits));
    }
    return fail(ExpressionError::with_value(ErrorKind::NotNumber, argument));
}

// The test comes from the table row that named this function. An Int is converted to double first,
// so math::is_normal(0) is false and math::is_finite(3) is true.
Outcome classify(const Value& argument, Test test) {
    auto x = argument.read_number();
    QV_TRY(x);
    return Value::boolean(test(*x));
}

bool is_nan(double x) { return std::isnan(x); }
bool is_finite(double x) { return std::isfinite(x); }
bool is_infinite(double x) { return std::isinf(x); }
bool is_normal(double x) { return std::isnormal(x); }

// A linear scan of a fixed table; nullptr tells find_builtin that the name is unknown.
BuiltinFunction::Body find_math(std::string_view name) {
    struct Entry {
        std::string_view name;
        BuiltinFunction::Body body;
    };
    static constexpr Entry entries[] = {
        {"math::ln", of_number<f_ln>},       {"math::log2", of_number<f_log2>},   {"math::log10", of_number<f_log10>},
        {"math::log", of_pair<f_log>},       {"math::exp", of_number<f_exp>},     {"math::exp2", of_number<f_exp2>},
        {"math::pow", of_pair<f_pow>},       {"math::sqrt", of_number<f_sqrt>},   {"math::cbrt", of_number<f_cbrt>},
        {"math::hypot", of_pair<f_hypot>},   {"math::cos", of_number<f_cos>},     {"math::sin", of_number<f_sin>},
        {"math::tan", of_number<f_tan>},     {"math::acos", of_number<f_acos>},   {"math::asin", of_number<f_asin>},
        {"math::atan", of_number<f_atan>},   {"math::atan2", of_pair<f_atan2>},   {"math::cosh", of_number<f_cosh>},
        {"math::sinh", of_number<f_sinh>},   {"math::tanh", of_number<f_tanh>},   {"math::acosh", of_number<f_acosh>},
        {"math::asinh", of_number<f_asinh>}, {"math::atanh", of_number<f_atanh>},
    };
    for (const Entry& entry : entries)
        if (entry.name == name) return entry.body;
    return nullptr;
}

}  // namespace pelorin::builtin
