/*
 * Builds the errors of formula parsing and evaluation and turns them into messages. Each factory
 * sets kind_ plus only the fields that the message for that kind reads: counts_ for numbers,
 * value_ and right_ for offending values, text_ and second_text_ for strings, and kinds_ with
 * operator_ for type combinations. message() switches on kind_ and formats those fields with fmt.
 * A field left unset by a kind's factory is never read for that kind.
 */
#include "pelorin/error.hpp"

#include <fmt/format.h>

namespace pelorin {

// For kinds whose message needs no data, such as ContextReadOnly raised by the assignment
// operators.
ExpressionError ExpressionError::simple(ErrorKind kind) { return ExpressionError(kind); }

// counts_[0] holds the expected count and counts_[1] the actual one. operator_arity(2, 1) reads
// "An operator expected 2 arguments, but got 1."
ExpressionError ExpressionError::operator_arity(std::uint64_t expected, std::uint64_t actual) {
    ExpressionError e(ErrorKind::OperatorArity);
    e.counts_[0] = expected;
    e.counts_[1] = actual;
    return e;
}

// counts_ holds lowest, highest, actual in that order. message() prints a single number when the
// bounds are equal and "lowest to highest" otherwise.
ExpressionError ExpressionError::function_arity(std::uint64_t lowest, std::uint64_t highest, std::uint64_t actual) {
    ExpressionError e(ErrorKind::FunctionArity);
    e.counts_[0] = lowest;
    e.counts_[1] = highest;
    e.counts_[2] = actual;
    return e;
}

// Used for kinds whose message shows one offending value, such as NotNumber, NotBoolean and
// NegateOverflow.
ExpressionError ExpressionError::with_value(ErrorKind kind, Value value) {
    ExpressionError e(kind);
    e.value_ = std::move(value);
    return e;
}

// The expected length goes in counts_[0], and the tuple that failed the check goes in value_.
ExpressionError ExpressionError::tuple_length(std::uint64_t expected, Value value) {
    ExpressionError e(ErrorKind::TupleLength);
    e.counts_[0] = expected;
    e.value_ = std::move(value);
    return e;
}

// The inclusive bounds go in counts_[0] and counts_[1], and the value that fell outside them goes
// in value_.
ExpressionError ExpressionError::tuple_length_range(std::uint64_t lowest, std::uint64_t highest, Value value) {
    ExpressionError e(ErrorKind::TupleLengthRange);
    e.counts_[0] = lowest;
    e.counts_[1] = highest;
    e.value_ = std::move(value);
    return e;
}

// The left operand goes in value_ and the right in right_. This is used for the overflow, divide
// and remainder failures, whose messages print both operands.
ExpressionError ExpressionError::with_values(ErrorKind kind, Value left, Value right) {
    ExpressionError e(kind);
    e.value_ = std::move(left);
    e.right_ = std::move(right);
    return e;
}

// text_ is read by the UnboundVariable, UnboundFunction, BadEscape and Custom messages.
ExpressionError ExpressionError::with_text(ErrorKind kind, std::string text) {
    ExpressionError e(kind);
    e.text_ = std::move(text);
    return e;
}

// The accepted kinds are printed through kinds_text, followed by the value that matched none of
// them.
ExpressionError ExpressionError::not_one_of(std::vector<ValueKind> expected, Value value) {
    ExpressionError e(ErrorKind::NotOneOf);
    e.kinds_ = std::move(expected);
    e.value_ = std::move(value);
    return e;
}

// Records the operator and the kinds it actually received. For example, add in eval.cpp reports
// Add with String and Int for "a" + 1.
ExpressionError ExpressionError::operand_kinds(OperatorKind op, std::vector<ValueKind> kinds) {
    ExpressionError e(ErrorKind::OperandKinds);
    e.operator_ = op;
    e.kinds_ = std::move(kinds);
    return e;
}

// Whether second is present picks between the two IncompleteOperator messages.
ExpressionError ExpressionError::incomplete_operator(std::string first, std::optional<std::string> second) {
    ExpressionError e(ErrorKind::IncompleteOperator);
    e.text_ = std::move(first);
    e.second_text_ = std::move(second);
    return e;
}

// The reason is optional here in effect: message() substitutes an empty string if second_text_
// holds none.
ExpressionError ExpressionError::bad_pattern(std::string pattern, std::string reason) {
    ExpressionError e(ErrorKind::BadPattern);
    e.text_ = std::move(pattern);
    e.second_text_ = std::move(reason);
    return e;
}

ExpressionError ExpressionError::size_out_of_int_range(std::uint64_t size) {
    ExpressionError e(ErrorKind::SizeOutOfIntRange);
    e.counts_[0] = size;
    return e;
}

// Stored as an Int Value, so message() can print it with display() like the other values.
ExpressionError ExpressionError::int_out_of_size_range(Int value) {
    ExpressionError e(ErrorKind::IntOutOfSizeRange);
    e.value_ = Value::integer(value);
    return e;
}

// Every listed kind returns from inside the switch; only a kind_ value matching no case reaches
// the empty result at the end.
std::string ExpressionError::message() const {
    const auto& c = counts_;
    switch (kind_) {
        case ErrorKind::OperatorArity:
            return fmt::format("An operator expected {} arguments, but got {}.", c[0], c[1]);
        case ErrorKind::FunctionArity: {
            // For bounds 1 and 1 with actual 3, expected is "1". For bounds 1 and 3, it is "1 to
            // 3".
            std::string expected = c[0] == c[1] ? fmt::format("{}", c[0]) : fmt::format("{} to {}", c[0], c[1]);
            return fmt::format("A function expected {} arguments, but got {}.", expected, c[2]);
        }
        case ErrorKind::NotString:
            // The Not* and tuple messages print the value with debug(), while the overflow and
            // failure messages below use display().
            return fmt::format("Expected a Value::String, but got {}.", value_.debug());
        case ErrorKind::NotInt:
            return fmt::format("Expected a Value::Int, but got {}.", value_.debug());
        case ErrorKind::NotFloat:
            return fmt::format("Expected a Value::Float, but got {}.", value_.debug());
        case ErrorKind::NotNumber:
            return fmt::format("Expected a Value::Float or Value::Int, but got {}.", value_.debug());
        case ErrorKind::NotNumberOrString:
            return fmt::format("Expected a Value::Number or a Value::String, but got {}.", value_.debug());
        case ErrorKind::NotBoolean:
            return fmt::format("Expected a Value::Boolean, but got {}.", value_.debug());
        case ErrorKind::NotTuple:
            return fmt::format("Expected a Value::Tuple, but got {}.", value_.debug());
        case ErrorKind::TupleLength:
            return fmt::format("Expected a Value::Tuple of length {}, but got {}.", c[0], value_.debug());
        case ErrorKind::TupleLengthRange:
            return fmt::format("Expected a Value::Tuple of length {} to {}, but got {}.", c[0], c[1], value_.debug());
        case ErrorKind::NotEmpty:
            return fmt::format("Expected a Value::Empty, but got {}.", value_.debug());
        case ErrorKind::LeafAppend:
            return "Tried to append a node to a leaf node.";
        case ErrorKind::PrecedenceClash:
            return "Tried to append a node to another node with higher precedence.";
        case ErrorKind::UnboundVariable:
            return fmt::format("Variable identifier is not bound to anything by context: {}.", text_);
        case ErrorKind::UnboundFunction:
            return fmt::format("Function identifier is not bound to anything by context: {}.", text_);
        case ErrorKind::NotOneOf:
            return fmt::format("Expected one of {}, but got {}.", kinds_text(kinds_), value_.debug());
        case ErrorKind::OperandKinds:
            return fmt::format("The operator {} was called with a wrong combination of types: {}",
                               operator_name(operator_), kinds_text(kinds_));
        case ErrorKind::UnclosedParen:
            return "Found an unmatched opening parenthesis '('.";
        case ErrorKind::UnopenedParen:
            return "Found an unmatched closing parenthesis ')'.";
        case ErrorKind::UnclosedQuote:
            return "Found an unmatched double quote '\"'";
        case ErrorKind::ParenWithoutOperator:
            return "Found an opening parenthesis that is preceded by something that does not take "
                   "any arguments on the right, or found a closing parenthesis that is succeeded "
                   "by something that does not take any arguments on the left.";
        case ErrorKind::IncompleteOperator:
            if (second_text_)
                return fmt::format("Found a partial token '{}' that should not be followed by '{}'.", text_,
                                   *second_text_);
            return fmt::format("Found a partial token '{}' that should be followed by another partial token.", text_);
        case ErrorKind::AddOverflow:
            // Both operands are printed from value_ and right_, as stored by with_values.
            return fmt::format("Error adding {} + {}", value_.display(), right_.display());
        case ErrorKind::SubtractOverflow:
            return fmt::format("Error subtracting {} - {}", value_.display(), right_.display());
        case ErrorKind::NegateOverflow:
            return fmt::format("Error negating -{}", value_.display());
        case ErrorKind::MultiplyOverflow:
            return fmt::format("Error multiplying {} * {}", value_.display(), right_.display());
        case ErrorKind::DivideFailure:
            return fmt::format("Error dividing {} / {}", value_.display(), right_.display());
        case ErrorKind::RemainderFailure:
            return fmt::format("Error modulating {} % {}", value_.display(), right_.display());
        case ErrorKind::BadPattern:
            return fmt::format("Regular expression {} is invalid: {}", text_, second_text_.value_or(std::string()));
        case ErrorKind::ContextReadOnly:
            return "Cannot manipulate context";
        case ErrorKind::BadEscape:
            return fmt::format("Illegal escape sequence: {}", text_);
        case ErrorKind::BuiltinsOnRefused:
            return "This context does not allow enabling builtin functions";
        case ErrorKind::BuiltinsOffRefused:
            return "This context does not allow disabling builtin functions";
        case ErrorKind::BadIndex:
            return "Tried to access a tuple or string at an invalid index";
        case ErrorKind::SizeOutOfIntRange:
            return fmt::format("The unsigned size {} does not fit into the chosen integer type.", c[0]);
        case ErrorKind::IntOutOfSizeRange:
            return fmt::format("The Int {} does not fit into an unsigned size on this platform.", value_.display());
        case ErrorKind::Custom:
            return fmt::format("Error: {}", text_);
    }
    // An empty message for a kind_ outside the cases above.
    return {};
}

}  // namespace pelorin
