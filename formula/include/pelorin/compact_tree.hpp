// A built tree in the compact, read-only form that is kept and evaluated: its nodes in
// evaluation order (every child before its parent), 16 bytes each, with the texts of names
// and string constants in one buffer. A group's RootNode that only wraps its content takes
// no room at all. Evaluation walks the nodes once with a stack of values, so it needs no
// recursion; copying and releasing are plain copies and frees of three buffers (releasing
// never allocates).
//
// A compact tree never changes; any number of threads may evaluate it at the same time, each
// with its own context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pelorin/error.hpp"
#include "pelorin/operator.hpp"
#include "pelorin/value.hpp"

namespace pelorin {

class EvaluationContext;
class TreeNode;

class CompactTree {
public:
    // The compact form of a tree; a tree nested deeper than kMaxTreeDepth fails with the
    // Custom error "formula nested too deeply".
    static Result<CompactTree, ExpressionError> from(const TreeNode& root);

    // The value of the tree: the same result, or the same first error, as evaluating the
    // tree it was made from.
    Result<Value, ExpressionError> eval(const EvaluationContext& context) const;

    // True when a variable read or write node names exactly `identifier`.
    bool uses_identifier(std::string_view identifier) const;

    // The nodes kept (groups that only wrap their content are not kept).
    std::size_t node_count() const { return nodes_.size(); }
    // The heap memory the tree holds, in bytes.
    std::size_t memory_bytes() const;

private:
    struct Node {
        OperatorKind kind;
        ValueKind constant;   // Const: the kind of its value
        std::uint32_t count;  // the number of children
        std::uint64_t data;   // Int, Float and Boolean constants: their bits; names and string
                              // constants: offset << 32 | length in texts_; other constants:
                              // index into values_
    };
    static_assert(sizeof(Node) == 16);

    std::string_view text(const Node& node) const;
    Result<Value, ExpressionError> apply(const Node& node, std::span<Value> arguments,
                                         const EvaluationContext& context) const;

    std::vector<Node> nodes_;
    std::string texts_;
    std::vector<Value> values_;  // Tuple and Empty constants, which only hand-built trees hold
    std::size_t stack_ = 0;      // the most values that wait on the stack during evaluation
};

// Tokenizes a formula, builds its tree and makes it compact, or gives the first error.
Result<CompactTree, ExpressionError> compile(std::string_view text);

}  // namespace pelorin
