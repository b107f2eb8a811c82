// Helpers shared by the engine tests: compact texts of token lists, trees and results, and
// a context with a few variables and functions.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <pelorin/eval.hpp>
#include <pelorin/token.hpp>
#include <pelorin/tree.hpp>

namespace pelorin::test {

// Literals tagged with their kind: id(x) I(3) F(0.5) B(true) "s"; operators as written;
// tokens separated by blanks. An error gives "! " and its message.
std::string tokens_text(std::string_view formula);

// Add(1, Mul(2, x)): operators by name, constants by Display form, reads by identifier,
// writes as w:name, calls as name(child), RootNode as Root(...). The top RootNode is left
// out. An error gives "! " and its message.
std::string shape(const TreeNode& node);
std::string shape_of(std::string_view formula);

// The Debug form of the result, or "! " and the error message.
std::string result_of(std::string_view formula, const EvaluationContext& context);
std::string result_of(std::string_view formula);

// A formula and the text expected of it: its tokens, its shape or its result.
struct FormulaCase {
    const char* formula;
    const char* expected;
};

class MapContext : public EvaluationContext {
public:
    std::map<std::string, Value, std::less<>> variables;
    std::map<std::string, std::function<Result<Value, ExpressionError>(const Value&)>, std::less<>> functions;

    std::optional<Value> get_value(std::string_view identifier) const override;
    Result<Value, ExpressionError> call_function(std::string_view identifier, const Value& argument) const override;
};

}  // namespace pelorin::test
