// The operators' work, shared by the public apply and the evaluation of compact trees.
#pragma once

#include <span>
#include <string_view>

#include "pelorin/error.hpp"
#include "pelorin/eval.hpp"
#include "pelorin/operator.hpp"
#include "pelorin/value.hpp"

namespace pelorin {

// Every operator but the four that need their node's value or name (Const, the two variable
// identifiers and FunctionIdentifier), applied to the values of its children.
Result<Value, ExpressionError> apply_operator(OperatorKind kind, std::span<Value> arguments);

// A call: the context's function of that name, else the built-in one, else UnboundFunction.
Result<Value, ExpressionError> call_named(std::string_view identifier, const Value& argument,
                                          const EvaluationContext& context);

}  // namespace pelorin
