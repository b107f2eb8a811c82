/*
 * Turns formulas into short strings that the engine tests can compare. tokens_text tags each
 * token, shape_of tokenizes, builds a tree and renders it through the recursive shape, and
 * result_of evaluates against a context. Each helper returns the first failing stage as "! " plus
 * that stage's message, so success and failure are checked with one string comparison. MapContext
 * answers variable reads and function calls from its two maps, which a test fills before
 * evaluating.
 */
#include "helpers.hpp"

namespace pelorin::test {

std::string tokens_text(std::string_view formula) {
    auto tokens = tokenize(formula);
    if (!tokens) return "! " + tokens.error().message();
    std::string out;
    for (const Token& token : *tokens) {
        // Blanks go between tokens and never before the first one, so an empty formula gives an
        // empty string.
        if (!out.empty()) out += ' ';
        switch (token.kind) {
            case TokenKind::Identifier:
                out += "id(" + token.display() + ")";
                break;
            case TokenKind::Int:
                out += "I(" + token.display() + ")";
                break;
            case TokenKind::Float:
                out += "F(" + token.display() + ")";
                break;
            case TokenKind::Boolean:
                out += "B(" + token.display() + ")";
                break;
            default:
                out += token.display();
                break;
        }
    }
    return out;
}

std::string shape(const TreeNode& node) {
    const NodeOperator& op = node.op();
    std::string inner;
    // Children are rendered first, so inner holds them joined by ", " whatever the operator is;
    // the leaf cases below ignore it.
    for (const TreeNode& child : node.children()) {
        if (!inner.empty()) inner += ", ";
        inner += shape(child);
    }
    switch (op.kind) {
        case OperatorKind::Const:
            return op.value.display();
        case OperatorKind::VariableIdentifierRead:
            return op.identifier;
        case OperatorKind::VariableIdentifierWrite:
            return "w:" + op.identifier;
        case OperatorKind::FunctionIdentifier:
            return op.identifier + "(" + inner + ")";
        case OperatorKind::RootNode:
            return "Root(" + inner + ")";
        default:
            return std::string(operator_name(op.kind)) + "(" + inner + ")";
    }
}

std::string shape_of(std::string_view formula) {
    auto tokens = tokenize(formula);
    if (!tokens) return "! " + tokens.error().message();
    auto tree = build_tree(std::move(*tokens));
    if (!tree) return "! " + tree.error().message();
    std::string out;
    // Only the top node's children are rendered, so its own Root(...) never appears; an empty
    // formula gives an empty string.
    for (const TreeNode& child : tree->children()) out += shape(child);
    return out;
}

std::string result_of(std::string_view formula, const EvaluationContext& context) {
    auto value = eval_text(formula, context);
    if (!value) return "! " + value.error().message();
    return value->debug();
}

std::string result_of(std::string_view formula) { return result_of(formula, EmptyContext()); }

std::optional<Value> MapContext::get_value(std::string_view identifier) const {
    auto it = variables.find(identifier);
    // An unknown name is reported as nullopt, not as an error.
    if (it == variables.end()) return std::nullopt;
    return it->second;
}

Result<Value, ExpressionError> MapContext::call_function(std::string_view identifier, const Value& argument) const {
    auto it = functions.find(identifier);
    // An unknown name fails with unbound_function carrying that name, whose message reads
    // "Function identifier is not bound to anything by context: f.".
    if (it == functions.end()) return quarvelin::fail(ExpressionError::unbound_function(std::string(identifier)));
    return it->second(argument);
}

}  // namespace pelorin::test
