// Every failure of tokenizing, tree building and evaluation. An error holds only its data;
// message() builds the finished sentence when asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pelorin/operator.hpp"
#include "pelorin/value.hpp"

namespace pelorin {

enum class ErrorKind : std::uint8_t {
    OperatorArity,
    FunctionArity,
    NotString,
    NotInt,
    NotFloat,
    NotNumber,
    NotNumberOrString,
    NotBoolean,
    NotTuple,
    TupleLength,
    TupleLengthRange,
    NotEmpty,
    LeafAppend,
    PrecedenceClash,
    UnboundVariable,
    UnboundFunction,
    NotOneOf,
    OperandKinds,
    UnclosedParen,
    UnopenedParen,
    UnclosedQuote,
    ParenWithoutOperator,
    IncompleteOperator,
    AddOverflow,
    SubtractOverflow,
    NegateOverflow,
    MultiplyOverflow,
    DivideFailure,
    RemainderFailure,
    BadPattern,
    ContextReadOnly,
    BadEscape,
    BuiltinsOnRefused,
    BuiltinsOffRefused,
    BadIndex,
    SizeOutOfIntRange,
    IntOutOfSizeRange,
    Custom,
};

class ExpressionError {
public:
    // An empty Custom error (a Result<void, ExpressionError> needs one).
    ExpressionError() : kind_(ErrorKind::Custom) {}
    // Errors without data (LeafAppend, PrecedenceClash, UnclosedParen, UnopenedParen,
    // UnclosedQuote, ParenWithoutOperator, ContextReadOnly, BuiltinsOnRefused,
    // BuiltinsOffRefused, BadIndex).
    static ExpressionError simple(ErrorKind kind);
    static ExpressionError operator_arity(std::uint64_t expected, std::uint64_t actual);
    static ExpressionError function_arity(std::uint64_t lowest, std::uint64_t highest, std::uint64_t actual);
    // NotString, NotInt, NotFloat, NotNumber, NotNumberOrString, NotBoolean, NotTuple,
    // NotEmpty, NegateOverflow.
    static ExpressionError with_value(ErrorKind kind, Value value);
    static ExpressionError tuple_length(std::uint64_t expected, Value value);
    static ExpressionError tuple_length_range(std::uint64_t lowest, std::uint64_t highest, Value value);
    // AddOverflow, SubtractOverflow, MultiplyOverflow, DivideFailure, RemainderFailure.
    static ExpressionError with_values(ErrorKind kind, Value left, Value right);
    // UnboundVariable, UnboundFunction, BadEscape, Custom.
    static ExpressionError with_text(ErrorKind kind, std::string text);
    static ExpressionError unbound_variable(std::string identifier) {
        return with_text(ErrorKind::UnboundVariable, std::move(identifier));
    }
    static ExpressionError unbound_function(std::string identifier) {
        return with_text(ErrorKind::UnboundFunction, std::move(identifier));
    }
    static ExpressionError custom(std::string text) { return with_text(ErrorKind::Custom, std::move(text)); }
    static ExpressionError not_one_of(std::vector<ValueKind> expected, Value value);
    static ExpressionError operand_kinds(OperatorKind op, std::vector<ValueKind> kinds);
    // Lexeme texts; without a second lexeme the first should have been followed by another
    // partial token.
    static ExpressionError incomplete_operator(std::string first, std::optional<std::string> second);
    static ExpressionError bad_pattern(std::string pattern, std::string reason);
    static ExpressionError size_out_of_int_range(std::uint64_t size);
    static ExpressionError int_out_of_size_range(Int value);

    ErrorKind kind() const { return kind_; }
    // The identifier, escape text, custom text, pattern or first lexeme.
    const std::string& text() const { return text_; }
    // The offending value (or the left operand).
    const Value& value() const { return value_; }
    // Counts in the order of the message: expected/actual, lowest/highest/actual, ...
    std::uint64_t count(int index) const { return counts_[index]; }

    // The finished sentence of the error.
    std::string message() const;

private:
    explicit ExpressionError(ErrorKind kind) : kind_(kind) {}

    ErrorKind kind_;
    OperatorKind operator_ = OperatorKind::RootNode;
    std::uint64_t counts_[3] = {0, 0, 0};
    std::string text_;
    std::optional<std::string> second_text_;
    Value value_;
    Value right_;
    std::vector<ValueKind> kinds_;
};

}  // namespace pelorin
