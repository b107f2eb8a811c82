// The expression tree: nodes of an operator and owned children, built from tokens.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pelorin/error.hpp"
#include "pelorin/operator.hpp"
#include "pelorin/token.hpp"
#include "pelorin/value.hpp"

namespace pelorin {

class EvaluationContext;

// How deeply a built tree may nest. Deeper formulas fail to build with a Custom error
// "formula nested too deeply"; evaluation checks the same bound.
constexpr std::size_t kMaxTreeDepth = 1000;
inline constexpr const char* kTooDeepText = "formula nested too deeply";

struct NodeOperator {
    OperatorKind kind = OperatorKind::RootNode;
    Value value;             // Const
    std::string identifier;  // VariableIdentifierWrite, VariableIdentifierRead, FunctionIdentifier

    static NodeOperator of(OperatorKind kind) { return NodeOperator{kind, {}, {}}; }
    static NodeOperator constant(Value value) { return NodeOperator{OperatorKind::Const, std::move(value), {}}; }
    static NodeOperator named(OperatorKind kind, std::string identifier) {
        return NodeOperator{kind, {}, std::move(identifier)};
    }

    // "Add", "Const { value: Int(1) }", "VariableIdentifierRead { identifier: \"x\" }".
    std::string debug() const;

    // This operator applied to the values of its children; the same as the free apply of
    // eval.hpp.
    Result<Value, ExpressionError> apply(std::span<Value> arguments, const EvaluationContext& context) const;
};

class TreeNode {
public:
    TreeNode() = default;
    explicit TreeNode(NodeOperator op) : op_(std::move(op)) {}
    TreeNode(NodeOperator op, std::vector<TreeNode> children) : op_(std::move(op)), children_(std::move(children)) {}
    // Copying and releasing work without recursion, whatever the depth; releasing also
    // never allocates, so a tree can be let go of when memory has run out.
    TreeNode(const TreeNode& other);
    TreeNode& operator=(const TreeNode& other);
    TreeNode(TreeNode&&) noexcept = default;
    TreeNode& operator=(TreeNode&& other) noexcept;
    ~TreeNode();

    const NodeOperator& op() const { return op_; }
    OperatorKind kind() const { return op_.kind; }
    const std::vector<TreeNode>& children() const { return children_; }
    std::vector<TreeNode>& children_mut() { return children_; }

    // Visits this node and every node below it, parents before children, left to right,
    // without recursion; stops and returns true as soon as `test` returns true.
    template <class Test>
    bool any_node(Test&& test) const {
        std::vector<const TreeNode*> pending{this};
        while (!pending.empty()) {
            const TreeNode* node = pending.back();
            pending.pop_back();
            if (test(*node)) return true;
            for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) pending.push_back(&*it);
        }
        return false;
    }

    // The value of this tree; the same as the free eval of eval.hpp.
    Result<Value, ExpressionError> eval(const EvaluationContext& context) const;
    // The same as the free insert_back below.
    static Result<void, ExpressionError> insert_back(TreeNode& host, TreeNode node);

    // True when a variable read or write node names exactly `identifier`.
    bool uses_identifier(std::string_view identifier) const;

    // The number of nodes on the longest path from this node down (a leaf has depth 1).
    std::size_t depth() const;

private:
    static void release(std::vector<TreeNode>& nodes) noexcept;

    NodeOperator op_;
    std::vector<TreeNode> children_;
};

// Inserts `node` at the right edge below `host` (used by build_tree).
Result<void, ExpressionError> insert_back(TreeNode& host, TreeNode node);

// The tree of a token list, always with a RootNode at the top, or the first error.
Result<TreeNode, ExpressionError> build_tree(std::vector<Token> tokens);

}  // namespace pelorin
