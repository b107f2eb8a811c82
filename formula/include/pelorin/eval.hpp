// Evaluation of an expression tree against a context that binds variables and functions.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "pelorin/error.hpp"
#include "pelorin/tree.hpp"
#include "pelorin/value.hpp"

namespace pelorin {

// What a formula can see: the values of variables and the caller's own functions. Used by
// one evaluation at a time and never changed by it.
class EvaluationContext {
public:
    virtual ~EvaluationContext() = default;
    // The value bound to the identifier, or nothing.
    virtual std::optional<Value> get_value(std::string_view identifier) const = 0;
    // The result of the context's function; UnboundFunction when it has no function of that
    // name (the evaluation then tries the built-in functions).
    virtual Result<Value, ExpressionError> call_function(std::string_view identifier, const Value& argument) const = 0;
};

// A context without variables and functions.
class EmptyContext : public EvaluationContext {
public:
    std::optional<Value> get_value(std::string_view) const override { return std::nullopt; }
    Result<Value, ExpressionError> call_function(std::string_view identifier, const Value&) const override {
        return quarvelin::fail(ExpressionError::unbound_function(std::string(identifier)));
    }
};

// The value of a tree: every child first, left to right, then the node's operator. A tree
// nested deeper than kMaxTreeDepth fails with a Custom error. This makes the tree compact
// first; callers that evaluate a tree more than once keep a CompactTree instead.
Result<Value, ExpressionError> eval(const TreeNode& node, const EvaluationContext& context);

// One operator applied to the values of its children (which it may move from).
Result<Value, ExpressionError> apply(const NodeOperator& op, std::span<Value> arguments,
                                     const EvaluationContext& context);

// Tokenizes, builds and evaluates a formula in one step.
Result<Value, ExpressionError> eval_text(std::string_view text, const EvaluationContext& context);

}  // namespace pelorin
