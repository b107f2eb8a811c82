// The operators: what each does with the values of its children. The walk over a tree is
// CompactTree::eval.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "apply.hpp"
#include "pelorin/builtin.hpp"
#include "pelorin/compact_tree.hpp"
#include "pelorin/eval.hpp"
#include "pelorin/token.hpp"

namespace pelorin {

using quarvelin::fail;

namespace {

// The one Int whose negation, and whose division or remainder by -1, overflows. negate and
// arithmetic check for it.
constexpr Int kIntMin = std::numeric_limits<Int>::min();

Result<Value, ExpressionError> arity(std::size_t expected, std::size_t actual) {
    return fail(ExpressionError::operator_arity(expected, actual));
}

// The checks of the value conversions, without building a result on the way that succeeds.
bool is_number_or_string(const Value& v) {
    // Strings, Floats and Ints are the only kinds that add and compare accept.
    return v.is(ValueKind::String) || v.is(ValueKind::Float) || v.is(ValueKind::Int);
}

// Ints are converted to double, which rounds magnitudes above 2^53. On false, out is left
// untouched.
bool as_number(const Value& v, double& out) {
    if (const double* f = v.as_float()) {
        out = *f;
        return true;
    }
    if (const Int* i = v.as_int()) {
        out = static_cast<double>(*i);
        return true;
    }
    return false;
}

ExpressionError not_number_or_string(const Value& v) {
    return ExpressionError::with_value(ErrorKind::NotNumberOrString, v);
}
ExpressionError not_number(const Value& v) { return ExpressionError::with_value(ErrorKind::NotNumber, v); }

// Two Strings are concatenated and two Ints are added with an overflow check. Any other pair of
// numbers is added as doubles. A String with a number fails: "a"+"b" is "ab", 1+2.5 is 3.5, and
// "a"+1 gives OperandKinds.
Result<Value, ExpressionError> add(Value& a, Value& b) {
    if (!is_number_or_string(a)) return fail(not_number_or_string(a));
    if (!is_number_or_string(b)) return fail(not_number_or_string(b));
    if (a.is(ValueKind::String) && b.is(ValueKind::String)) return Value::string(*a.as_string() + *b.as_string());
    if (a.is(ValueKind::Int) && b.is(ValueKind::Int)) {
        Int sum;
        // The builtin reports overflow instead of wrapping. The operands are moved into the error,
        // since they are not used afterwards.
        if (__builtin_add_overflow(*a.as_int(), *b.as_int(), &sum))
            return fail(ExpressionError::with_values(ErrorKind::AddOverflow, std::move(a), std::move(b)));
        return Value::integer(sum);
    }
    if (a.is(ValueKind::String) || b.is(ValueKind::String))
        return fail(ExpressionError::operand_kinds(OperatorKind::Add, {a.kind(), b.kind()}));
    // Both values are numbers at this point, so as_number succeeds for each and its result need
    // not be checked.
    double x = 0;
    double y = 0;
    as_number(a, x);
    as_number(b, y);
    return Value::floating(x + y);
}

Result<Value, ExpressionError> arithmetic(OperatorKind kind, Value& a, Value& b) {
    double x = 0;
    double y = 0;
    if (!as_number(a, x)) return fail(not_number(a));
    if (!as_number(b, y)) return fail(not_number(b));
    // Checked before the Int case, so Exp always yields a Float: 2 ^ 3 gives 8.0.
    if (kind == OperatorKind::Exp) return Value::floating(std::pow(x, y));

    if (a.is(ValueKind::Int) && b.is(ValueKind::Int)) {
        const Int l = *a.as_int();
        const Int r = *b.as_int();
        Int result = 0;
        switch (kind) {
            case OperatorKind::Sub:
                if (__builtin_sub_overflow(l, r, &result))
                    return fail(ExpressionError::with_values(ErrorKind::SubtractOverflow, std::move(a), std::move(b)));
                return Value::integer(result);
            case OperatorKind::Mul:
                if (__builtin_mul_overflow(l, r, &result))
                    return fail(ExpressionError::with_values(ErrorKind::MultiplyOverflow, std::move(a), std::move(b)));
                return Value::integer(result);
            case OperatorKind::Div:
                // Both division by zero and kIntMin / -1 fail. Otherwise C++ truncates toward
                // zero, so -7 / 2 is -3 and -7 % 2 is -1.
                if (r == 0 || (l == kIntMin && r == -1))
                    return fail(ExpressionError::with_values(ErrorKind::DivideFailure, std::move(a), std::move(b)));
                return Value::integer(l / r);
            default:  // Mod
                if (r == 0 || (l == kIntMin && r == -1))
                    return fail(ExpressionError::with_values(ErrorKind::RemainderFailure, std::move(a), std::move(b)));
                return Value::integer(l % r);
        }
    }
    // At least one operand is a Float here, and IEEE rules apply. x / 0.0 gives an infinity or NaN
    // rather than an error, and fmod keeps the sign of x, so fmod(-7.0, 2.0) is -1.0.
    switch (kind) {
        case OperatorKind::Sub:
            return Value::floating(x - y);
        case OperatorKind::Mul:
            return Value::floating(x * y);
        case OperatorKind::Div:
            return Value::floating(x / y);
        default:
            return Value::floating(std::fmod(x, y));
    }
}

Result<Value, ExpressionError> negate(Value& a) {
    if (const Int* i = a.as_int()) {
        if (*i == kIntMin) return fail(ExpressionError::with_value(ErrorKind::NegateOverflow, std::move(a)));
        return Value::integer(-*i);
    }
    const double* f = a.as_float();
    if (f == nullptr) return fail(not_number(a));
    // Flips only the sign bit, so 0.0 becomes -0.0 and 1.5 becomes -1.5.
    const auto bits = std::bit_cast<std::uint64_t>(*f) ^ (std::uint64_t{1} << 63);
    return Value::floating(std::bit_cast<double>(bits));
}

Result<Value, ExpressionError> compare(OperatorKind kind, Value& a, Value& b) {
    if (!is_number_or_string(a)) return fail(not_number_or_string(a));
    if (!is_number_or_string(b)) return fail(not_number_or_string(b));
    int order = 0;        // -1, 0, 1
    bool ordered = true;  // false when a NaN takes part
    if (a.is(ValueKind::String) && b.is(ValueKind::String)) {
        // std::string::compare orders by characters, and its result is reduced to -1, 0 or 1.
        const int c = a.as_string()->compare(*b.as_string());
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if (a.is(ValueKind::Int) && b.is(ValueKind::Int)) {
        const Int l = *a.as_int();
        const Int r = *b.as_int();
        order = l < r ? -1 : (l > r ? 1 : 0);
    } else {
        double x = 0;
        double y = 0;
        if (!as_number(a, x)) return fail(not_number(a));
        if (!as_number(b, y)) return fail(not_number(b));
        // A NaN makes all three tests false, which marks the pair as unordered.
        if (x < y)
            order = -1;
        else if (x > y)
            order = 1;
        else if (x == y)
            order = 0;
        else
            ordered = false;
    }
    // With a NaN operand, every comparison, including Geq and Leq, is false.
    if (!ordered) return Value::boolean(false);
    switch (kind) {
        case OperatorKind::Gt:
            return Value::boolean(order > 0);
        case OperatorKind::Lt:
            return Value::boolean(order < 0);
        case OperatorKind::Geq:
            return Value::boolean(order >= 0);
        // The default case handles Leq, the only remaining kind that apply_operator sends here.
        default:
            return Value::boolean(order <= 0);
    }
}

}  // namespace

// Only an UnboundFunction error from the context falls through to the built-ins. So a context
// function shadows a built-in of the same name, and any other error from it is returned as is.
Result<Value, ExpressionError> call_named(std::string_view identifier, const Value& argument,
                                          const EvaluationContext& context) {
    auto result = context.call_function(identifier, argument);
    if (result || result.error().kind() != ErrorKind::UnboundFunction) return result;
    if (auto builtin = find_builtin(identifier)) return builtin->call(argument);
    return fail(ExpressionError::unbound_function(std::string(identifier)));
}

// Handles the same cases as CompactTree::apply, but reads the name and value directly from the
// operator.
Result<Value, ExpressionError> apply(const NodeOperator& op, std::span<Value> args, const EvaluationContext& context) {
    const std::size_t count = args.size();
    switch (op.kind) {
        case OperatorKind::Const:
            if (count != 0) return arity(0, count);
            // op is const, so its value is returned as a copy.
            return op.value;
        case OperatorKind::VariableIdentifierWrite:
            if (count != 0) return arity(0, count);
            return Value::from_text(op.identifier);
        case OperatorKind::VariableIdentifierRead: {
            if (count != 0) return arity(0, count);
            auto value = context.get_value(op.identifier);
            if (!value) return fail(ExpressionError::unbound_variable(op.identifier));
            return std::move(*value);
        }
        case OperatorKind::FunctionIdentifier:
            if (count != 1) return arity(1, count);
            return call_named(op.identifier, args[0], context);
        default:
            return apply_operator(op.kind, args);
    }
}

// Handles the operators whose result depends only on their children's values, which have all been
// evaluated before this call.
Result<Value, ExpressionError> apply_operator(OperatorKind kind, std::span<Value> args) {
    const std::size_t count = args.size();
    switch (kind) {
        case OperatorKind::RootNode:
            // With no children the result is a default Value. Otherwise it is the first child's
            // value, and any further ones are ignored.
            return count == 0 ? Value() : std::move(args[0]);
        case OperatorKind::Add:
            if (count != 2) return arity(2, count);
            return add(args[0], args[1]);
        case OperatorKind::Sub:
        case OperatorKind::Mul:
        case OperatorKind::Div:
        case OperatorKind::Mod:
        case OperatorKind::Exp:
            if (count != 2) return arity(2, count);
            return arithmetic(kind, args[0], args[1]);
        case OperatorKind::Neg:
            if (count != 1) return arity(1, count);
            return negate(args[0]);
        case OperatorKind::Eq:
        case OperatorKind::Neq:
            if (count != 2) return arity(2, count);
            // Neq is the negation of equals: the result is true exactly when equals differs from
            // the Eq test.
            return Value::boolean(equals(args[0], args[1]) == (kind == OperatorKind::Eq));
        case OperatorKind::Gt:
        case OperatorKind::Lt:
        case OperatorKind::Geq:
        case OperatorKind::Leq:
            if (count != 2) return arity(2, count);
            return compare(kind, args[0], args[1]);
        case OperatorKind::And:
        case OperatorKind::Or: {
            // Both operands are already evaluated, so there is no short-circuit, and each must be
            // a Boolean. For example, false && 1 fails with NotBoolean for 1.
            if (count != 2) return arity(2, count);
            const bool* a = args[0].as_boolean();
            if (a == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotBoolean, args[0]));
            const bool* b = args[1].as_boolean();
            if (b == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotBoolean, args[1]));
            return Value::boolean(kind == OperatorKind::And ? (*a && *b) : (*a || *b));
        }
        case OperatorKind::Not: {
            if (count != 1) return arity(1, count);
            const bool* a = args[0].as_boolean();
            if (a == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotBoolean, args[0]));
            return Value::boolean(!*a);
        }
        case OperatorKind::Assign:
        case OperatorKind::AddAssign:
        case OperatorKind::SubAssign:
        case OperatorKind::MulAssign:
        case OperatorKind::DivAssign:
        case OperatorKind::ModAssign:
        case OperatorKind::ExpAssign:
        case OperatorKind::AndAssign:
        case OperatorKind::OrAssign:
            // Every assignment fails with ContextReadOnly, whatever its operands or their count.
            return fail(ExpressionError::simple(ErrorKind::ContextReadOnly));
        case OperatorKind::Tuple: {
            Value::TupleType elements;
            // Any count is accepted, zero included, and the argument values are moved into the
            // tuple.
            elements.reserve(count);
            for (Value& value : args) elements.push_back(std::move(value));
            return Value::tuple(std::move(elements));
        }
        case OperatorKind::Chain:
            // Yields the last value. Earlier values are discarded, but they were evaluated first,
            // and any error among them has already stopped the evaluation.
            if (count < 1) return arity(1, 0);
            return std::move(args[count - 1]);
        case OperatorKind::Const:
        case OperatorKind::VariableIdentifierWrite:
        case OperatorKind::VariableIdentifierRead:
        case OperatorKind::FunctionIdentifier:
            // Control falls to the default Value below only for kinds listed here, which apply and
            // CompactTree::apply handle themselves.
            break;  // these need their node's name or value: apply above
    }
    return Value();
}

// Compacts the tree on each call and discards the compact form afterwards. The depth and length
// limits of CompactTree::from apply here too.
Result<Value, ExpressionError> eval(const TreeNode& node, const EvaluationContext& context) {
    auto compact = CompactTree::from(node);
    QV_TRY(compact);
    return compact->eval(context);
}

Result<Value, ExpressionError> TreeNode::eval(const EvaluationContext& context) const {
    return pelorin::eval(*this, context);
}

Result<Value, ExpressionError> NodeOperator::apply(std::span<Value> arguments, const EvaluationContext& context) const {
    return pelorin::apply(*this, arguments, context);
}

// Compiles the text to the compact form and evaluates it once. A tokenizing, parsing or compacting
// error is returned before evaluation.
Result<Value, ExpressionError> eval_text(std::string_view text, const EvaluationContext& context) {
    auto compiled = compile(text);
    QV_TRY(compiled);
    return compiled->eval(context);
}

}  // namespace pelorin
