// The compact form of a tree and its evaluation: the nodes after one another in the order in
// which the recursive evaluation would apply them, each taking its arguments from the top of
// a stack of values and leaving its result there.
#include "pelorin/compact_tree.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

#include "apply.hpp"
#include "pelorin/eval.hpp"
#include "pelorin/token.hpp"
#include "pelorin/tree.hpp"

namespace pelorin {

using quarvelin::fail;

namespace {

// Built when the tree's depth exceeds kMaxTreeDepth. `from` checks this before counting or
// allocating anything.
ExpressionError too_deep() { return ExpressionError::custom(kTooDeepText); }

// A group's RootNode with exactly one child gives that child's value unchanged, so the
// compact form leaves it out.
bool is_wrapper(const TreeNode& node) { return node.kind() == OperatorKind::RootNode && node.children().size() == 1; }

// Constants of these three kinds fit their bits in a node's 64-bit data field. String constants go
// to the text buffer, and every other kind (Tuple, Empty) takes a slot in values_.
bool has_scalar_bits(ValueKind kind) {
    return kind == ValueKind::Int || kind == ValueKind::Float || kind == ValueKind::Boolean;
}

// Calls `visit` for every node below and including `root`, children before their parent,
// left to right, without recursion.
template <class Visit>
void post_order(const TreeNode& root, Visit&& visit) {
    // Each frame remembers which child to descend into next, and the node itself is visited only
    // once next has passed its last child. For a node with children A and B the order is A, B,
    // node.
    struct Frame {
        const TreeNode* node;
        std::size_t next;
    };
    // An explicit work stack stands in for the call stack, so a deep tree grows this vector
    // instead of recursing.
    std::vector<Frame> pending{{&root, 0}};
    while (!pending.empty()) {
        // The reference is only used before push_back and never after it, because continue follows
        // at once. This matters because push_back may reallocate and invalidate the reference.
        Frame& frame = pending.back();
        if (frame.next < frame.node->children().size()) {
            const TreeNode* child = &frame.node->children()[frame.next++];
            pending.push_back({child, 0});
            continue;
        }
        visit(*frame.node);
        pending.pop_back();
    }
}

// Packs the offset into the upper 32 bits and the length into the lower 32. For example, offset 5
// and length 3 give 0x0000000500000003. `from` refuses formulas whose total text exceeds the
// uint32 range, so both parts always fit.
std::uint64_t text_span(std::size_t offset, std::size_t length) {
    return (static_cast<std::uint64_t>(offset) << 32) | static_cast<std::uint64_t>(length);
}

}  // namespace

// Makes two post-order passes over the same nodes. The first counts nodes, text bytes and stored
// values, and the second fills the buffers. Wrappers are skipped in both passes, so the counts
// match what is pushed.
Result<CompactTree, ExpressionError> CompactTree::from(const TreeNode& root) {
    if (root.depth() > kMaxTreeDepth) return fail(too_deep());

    // Count first, so that every buffer is allocated once at its final size.
    std::size_t nodes = 0;
    std::size_t text_bytes = 0;
    std::size_t values = 0;
    post_order(root, [&](const TreeNode& node) {
        if (is_wrapper(node)) return;
        ++nodes;
        const NodeOperator& op = node.op();
        if (op.kind == OperatorKind::Const) {
            // String constants need their bytes in texts_. Non-scalar, non-string constants need a
            // slot in values_. Scalars need neither.
            if (const std::string* text = op.value.as_string())
                text_bytes += text->size();
            else if (!has_scalar_bits(op.value.kind()))
                ++values;
        } else if (op.kind == OperatorKind::VariableIdentifierRead ||
                   op.kind == OperatorKind::VariableIdentifierWrite || op.kind == OperatorKind::FunctionIdentifier) {
            text_bytes += op.identifier.size();
        }
    });
    // Text offsets and lengths are packed into 32 bits each, and node counts are stored as uint32,
    // so neither total may exceed this.
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (text_bytes > kMost || nodes > kMost) return fail(ExpressionError::custom("formula too long"));

    CompactTree tree;
    tree.nodes_.reserve(nodes);
    tree.texts_.reserve(text_bytes);
    tree.values_.reserve(values);
    // The number of values the evaluation stack would hold after each node, used to find its
    // greatest height.
    std::size_t height = 0;
    post_order(root, [&](const TreeNode& node) {
        if (is_wrapper(node)) return;
        const NodeOperator& op = node.op();
        // The constant kind stays Empty unless the node is a Const. A skipped wrapper's child
        // leaves its one value where the wrapper's result would be, so the parent's child count
        // still matches.
        Node compact{op.kind, ValueKind::Empty, static_cast<std::uint32_t>(node.children().size()), 0};
        auto keep_text = [&](std::string_view text) {
            // The offset is taken before appending, so it is the start of this text in texts_.
            compact.data = text_span(tree.texts_.size(), text.size());
            tree.texts_ += text;
        };
        switch (op.kind) {
            case OperatorKind::Const:
                compact.constant = op.value.kind();
                if (const std::string* text = op.value.as_string()) {
                    keep_text(*text);
                } else if (const Int* integer = op.value.as_int()) {
                    // Stored as its two's-complement bit pattern; apply casts it back to Int
                    // unchanged.
                    compact.data = static_cast<std::uint64_t>(*integer);
                } else if (const double* number = op.value.as_float()) {
                    // bit_cast keeps the exact bits, so NaN payloads and -0.0 survive the round
                    // trip.
                    compact.data = std::bit_cast<std::uint64_t>(*number);
                } else if (const bool* truth = op.value.as_boolean()) {
                    compact.data = *truth ? 1 : 0;
                } else {
                    // For Tuple and Empty constants, data is an index into values_.
                    compact.data = tree.values_.size();
                    tree.values_.push_back(op.value);
                }
                break;
            case OperatorKind::VariableIdentifierRead:
            case OperatorKind::VariableIdentifierWrite:
            case OperatorKind::FunctionIdentifier:
                keep_text(op.identifier);
                break;
            default:
                break;
        }
        tree.nodes_.push_back(compact);
        // A node pops its children and pushes one result. For `a + b`: a gives 1, b gives 2, Add
        // (count 2) gives 1, so stack_ becomes 2. Post-order guarantees height is at least count
        // here.
        height = height - compact.count + 1;
        tree.stack_ = std::max(tree.stack_, height);
    });
    return tree;
}

std::string_view CompactTree::text(const Node& node) const {
    // Decodes the span written by text_span. For example, data 0x0000000500000003 yields substr(5,
    // 3).
    return std::string_view(texts_).substr(node.data >> 32, node.data & 0xffffffffu);
}

// Handles the nodes that need their own text or stored value. Every other kind is passed to
// apply_operator with the values its children left on the stack.
Result<Value, ExpressionError> CompactTree::apply(const Node& node, std::span<Value> arguments,
                                                  const EvaluationContext& context) const {
    const std::size_t count = arguments.size();
    switch (node.kind) {
        case OperatorKind::Const:
            if (count != 0) return fail(ExpressionError::operator_arity(0, count));
            switch (node.constant) {
                case ValueKind::String:
                    return Value::from_text(text(node));
                case ValueKind::Int:
                    return Value::integer(static_cast<Int>(node.data));
                case ValueKind::Float:
                    return Value::floating(std::bit_cast<double>(node.data));
                case ValueKind::Boolean:
                    return Value::boolean(node.data != 0);
                case ValueKind::Tuple:
                case ValueKind::Empty:
                    break;
            }
            // Reached for Tuple and Empty constants, whose data is the values_ index set in
            // `from`.
            return values_[node.data];
        case OperatorKind::VariableIdentifierWrite:
            if (count != 0) return fail(ExpressionError::operator_arity(0, count));
            // A write node yields its own name as the value, not the variable's current contents.
            return Value::from_text(text(node));
        case OperatorKind::VariableIdentifierRead: {
            if (count != 0) return fail(ExpressionError::operator_arity(0, count));
            auto value = context.get_value(text(node));
            if (!value) return fail(ExpressionError::unbound_variable(std::string(text(node))));
            return std::move(*value);
        }
        case OperatorKind::FunctionIdentifier:
            if (count != 1) return fail(ExpressionError::operator_arity(1, count));
            // call_named asks the context first and falls back to the built-ins.
            return call_named(text(node), arguments[0], context);
        default:
            return apply_operator(node.kind, arguments);
    }
}

// Runs the nodes in order over one value stack. Each node's arguments are the top `count` values,
// and its result replaces them at the position of the first argument.
Result<Value, ExpressionError> CompactTree::eval(const EvaluationContext& context) const {
    // Small formulas keep their stack in place; larger ones allocate it once.
    constexpr std::size_t kInPlace = 8;
    std::array<Value, kInPlace> in_place;
    std::vector<Value> allocated;
    Value* stack = in_place.data();
    // stack_ is the greatest height computed by `from`, so a stack of that size is never exceeded.
    // Formulas of at most 8 values use the in-place array.
    if (stack_ > kInPlace) {
        allocated.resize(stack_);
        stack = allocated.data();
    }
    std::size_t top = 0;
    for (const Node& node : nodes_) {
        // For example, with a and b pushed, top is 2, Add has count 2, so first is 0, the sum
        // lands in stack[0], and top becomes 1. A leaf has count 0, so its value is pushed at top.
        const std::size_t first = top - node.count;
        auto result = apply(node, std::span<Value>(stack + first, node.count), context);
        // The first failing node's error is returned, and the nodes after it are not run.
        QV_TRY(result);
        stack[first] = std::move(*result);
        top = first + 1;
    }
    // After the last node, which is the root, its value is the only one left, at stack[0].
    return std::move(stack[0]);
}

// Matches read and write nodes only; function identifiers are not counted as uses.
bool CompactTree::uses_identifier(std::string_view identifier) const {
    return std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& node) {
        return (node.kind == OperatorKind::VariableIdentifierRead ||
                node.kind == OperatorKind::VariableIdentifierWrite) &&
               text(node) == identifier;
    });
}

// Counts capacities at sizeof per slot, so storage that a Value owns elsewhere is not included.
std::size_t CompactTree::memory_bytes() const {
    return nodes_.capacity() * sizeof(Node) + texts_.capacity() + values_.capacity() * sizeof(Value);
}

// Tokenizes, builds the tree and compacts it. The first failing stage's error is returned
// unchanged.
Result<CompactTree, ExpressionError> compile(std::string_view text) {
    auto tokens = tokenize(text);
    QV_TRY(tokens);
    auto tree = build_tree(std::move(*tokens));
    QV_TRY(tree);
    return CompactTree::from(*tree);
}

}  // namespace pelorin
