// The tree builder: a stack of open roots (the formula, each open parenthesis, each open
// sequence); each new node goes in at the right edge of the topmost root.
#include <cstdint>

#include <quarvelin/support/debug.hpp>

#include "pelorin/tree.hpp"

namespace pelorin {

using quarvelin::fail;

// Leaves and names show their value or quoted identifier; every other kind shows only its name.
std::string NodeOperator::debug() const {
    switch (kind) {
        case OperatorKind::Const:
            return quarvelin::debug_record(operator_name(kind), {{"value", value.debug()}});
        case OperatorKind::VariableIdentifierWrite:
        case OperatorKind::VariableIdentifierRead:
        case OperatorKind::FunctionIdentifier:
            return quarvelin::debug_record(operator_name(kind), {{"identifier", quarvelin::debug_text(identifier)}});
        default:
            return std::string(operator_name(kind));
    }
}

// ---- ownership without recursion ----

// Releases every node below `nodes`, deepest first, without recursion and without
// allocating: the walk goes down the last child of each node, and a node whose children are
// being released keeps the way back up (the node it hangs from) in its operator, which is
// of no further use. Every node is visited a bounded number of times.
void TreeNode::release(std::vector<TreeNode>& nodes) noexcept {
    TreeNode* node = nullptr;  // whose children are being released; nullptr for `nodes`
    while (true) {
        std::vector<TreeNode>& list = node != nullptr ? node->children_ : nodes;
        if (list.empty()) {
            if (node == nullptr) return;
            // Reads back the parent recorded when this node was entered, through the same
            // uintptr_t round trip. The 0 recorded for the top level comes back as nullptr.
            auto* up = reinterpret_cast<TreeNode*>(static_cast<std::uintptr_t>(*node->op_.value.as_int()));
            // `node` is the last child of `up` (or of `nodes`) and has no children left.
            (up != nullptr ? up->children_ : nodes).pop_back();
            node = up;
            continue;
        }
        TreeNode& last = list.back();
        // A childless node is popped directly. Its destructor calls release on an empty list,
        // which returns at once, so destruction never recurses.
        if (last.children_.empty()) {
            list.pop_back();
            continue;
        }
        // Records the parent in the child's own value before descending. For nodes = [A] with A
        // holding B: A records 0, B is popped, A is popped from nodes, and the walk ends.
        last.op_.value = Value::integer(static_cast<Int>(reinterpret_cast<std::uintptr_t>(node)));
        node = &last;
    }
}

TreeNode::~TreeNode() { release(children_); }

// Copies level by level from a list of pending (source, target) pairs. Each child is first made
// from its operator alone, and all of a target's children exist before their addresses are
// recorded, so no later push moves them.
TreeNode::TreeNode(const TreeNode& other) : op_(other.op_) {
    std::vector<std::pair<const TreeNode*, TreeNode*>> pending{{&other, this}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        target->children_.reserve(source->children_.size());
        for (const TreeNode& child : source->children_) target->children_.emplace_back(child.op_);
        for (std::size_t i = 0; i < source->children_.size(); ++i)
            pending.emplace_back(&source->children_[i], &target->children_[i]);
    }
}

TreeNode& TreeNode::operator=(const TreeNode& other) {
    // Copies into a temporary and moves it in, so the old children are released without recursion.
    if (this != &other) *this = TreeNode(other);
    return *this;
}

// The old children are set aside before other is read and released only afterwards. other may
// therefore lie inside this node's own subtree and still be intact while it is moved from.
TreeNode& TreeNode::operator=(TreeNode&& other) noexcept {
    if (this != &other) {
        std::vector<TreeNode> old = std::move(children_);
        op_ = std::move(other.op_);
        children_ = std::move(other.children_);
        release(old);
    }
    return *this;
}

bool TreeNode::uses_identifier(std::string_view identifier) const {
    // Only variable reads and writes count; a function name with the same text does not.
    return any_node([identifier](const TreeNode& node) {
        return (node.kind() == OperatorKind::VariableIdentifierRead ||
                node.kind() == OperatorKind::VariableIdentifierWrite) &&
               node.op().identifier == identifier;
    });
}

// A single node has depth 1. The walk keeps its own list of (node, level) pairs rather than
// recursing.
std::size_t TreeNode::depth() const {
    std::size_t deepest = 0;
    std::vector<std::pair<const TreeNode*, std::size_t>> pending{{this, 1}};
    while (!pending.empty()) {
        auto [node, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        for (const TreeNode& child : node->children_) pending.emplace_back(&child, level + 1);
    }
    return deepest;
}

// ---- building ----

namespace {

ExpressionError too_deep() { return ExpressionError::custom(kTooDeepText); }
ExpressionError unopened() { return ExpressionError::simple(ErrorKind::UnopenedParen); }
ExpressionError paren_without_operator() { return ExpressionError::simple(ErrorKind::ParenWithoutOperator); }

// A RootNode holds at most one child; it stands for the formula, a parenthesised group or one
// sequence element.
TreeNode empty_root() { return TreeNode(NodeOperator::of(OperatorKind::RootNode)); }

// Whether a node X takes the new node below it.
bool takes(OperatorKind x, OperatorKind node) {
    const int px = precedence(x);
    const int pn = precedence(node);
    // With Add as X and Mul as the new node, 95 < 100, so Mul goes below. A unary new node always
    // goes below, so in a ^ -b the Neg fills Exp's open slot although 110 < 120.
    return px < pn || is_unary(node) || (px == pn && is_right_to_left(x) && is_right_to_left(node));
}

// Relies on every assignment kind lying between Assign and OrAssign in TokenKind's declared order.
bool is_assignment_token(TokenKind kind) { return kind >= TokenKind::Assign && kind <= TokenKind::OrAssign; }

// Pops entries, nesting each into the one below, until a RootNode is on top, then pushes that root
// back. A root left with more than one child fails with ParenWithoutOperator, and running out of
// entries fails with UnopenedParen.
Result<void, ExpressionError> close_roots(std::vector<TreeNode>& stack) {
    if (stack.empty()) return fail(unopened());
    TreeNode top = std::move(stack.back());
    stack.pop_back();
    while (top.kind() != OperatorKind::RootNode) {
        if (stack.empty()) return fail(unopened());
        TreeNode below = std::move(stack.back());
        stack.pop_back();
        below.children_mut().push_back(std::move(top));
        top = std::move(below);
    }
    if (top.children().size() > 1) return fail(paren_without_operator());
    stack.push_back(std::move(top));
    return {};
}

// Sequence nodes reshape the stack. A repeated , or ; on its open sequence only appends an empty
// element, and a sequence meeting a RootNode takes the whole root as its first element, so a, b
// builds Tuple(root of a, root of b).
Result<void, ExpressionError> insert_node(std::vector<TreeNode>& stack, TreeNode node) {
    if (stack.empty()) return fail(unopened());
    TreeNode root = std::move(stack.back());
    stack.pop_back();
    const OperatorKind kind = node.kind();

    if (is_sequence(kind)) {
        if (root.kind() == kind) {
            root.children_mut().push_back(empty_root());
            stack.push_back(std::move(root));
        } else if (root.kind() == OperatorKind::RootNode) {
            node.children_mut().push_back(std::move(root));
            node.children_mut().push_back(empty_root());
            // close_roots later wraps the sequence in this empty root, so (a, b) closes as one
            // group.
            stack.push_back(empty_root());
            stack.push_back(std::move(node));
        } else if (root.kind() == OperatorKind::Chain) {  // and the node is a Tuple
            TreeNode open = std::move(root.children_mut().back());
            root.children_mut().pop_back();
            node.children_mut().push_back(std::move(open));
            node.children_mut().push_back(empty_root());
            stack.push_back(std::move(root));
            stack.push_back(std::move(node));
        } else {  // a Tuple ended by a Chain: fold every root above the last Chain into it
            // Each stacked entry above the new Chain becomes the parent of what was gathered so
            // far. This stops at an entry of precedence at most Chain's, which among stacked kinds
            // is only a Chain; an empty stack fails.
            while (true) {
                if (stack.empty()) return fail(unopened());
                if (precedence(stack.back().kind()) <= precedence(kind)) break;
                TreeNode parent = std::move(stack.back());
                stack.pop_back();
                parent.children_mut().push_back(std::move(root));
                root = std::move(parent);
            }
            node.children_mut().push_back(std::move(root));
            node.children_mut().push_back(empty_root());
            stack.push_back(std::move(node));
        }
    } else {
        // Sequences always hold their open element last.
        TreeNode& host = is_sequence(root.kind()) ? root.children_mut().back() : root;
        auto inserted = insert_back(host, std::move(node));
        if (!inserted) return inserted;
        stack.push_back(std::move(root));
    }
    // Each open parenthesis and sequence adds an entry, so the stack size bounds nesting.
    if (stack.size() > kMaxTreeDepth) return fail(too_deep());
    return {};
}

// Identifier and string texts are moved out of the token list; kinds stay readable.
TreeNode make_node(std::vector<Token>& tokens, std::size_t index) {
    Token& token = tokens[index];
    switch (token.kind) {
        case TokenKind::Plus:
            return TreeNode(NodeOperator::of(OperatorKind::Add));
        case TokenKind::Minus: {
            // A minus right after ), a name or a literal is Sub; anywhere else it is Neg, so a -
            // -b builds Sub(a, Neg(b)). Only tokens count, not spaces, so f -2 is f minus 2.
            bool after_operand = false;
            if (index > 0) {
                const Token& previous = tokens[index - 1];
                after_operand = previous.kind == TokenKind::RightParen || previous.kind == TokenKind::Identifier ||
                                previous.is_literal();
            }
            return TreeNode(NodeOperator::of(after_operand ? OperatorKind::Sub : OperatorKind::Neg));
        }
        case TokenKind::Star:
            return TreeNode(NodeOperator::of(OperatorKind::Mul));
        case TokenKind::Slash:
            return TreeNode(NodeOperator::of(OperatorKind::Div));
        case TokenKind::Percent:
            return TreeNode(NodeOperator::of(OperatorKind::Mod));
        case TokenKind::Hat:
            return TreeNode(NodeOperator::of(OperatorKind::Exp));
        case TokenKind::Eq:
            return TreeNode(NodeOperator::of(OperatorKind::Eq));
        case TokenKind::Neq:
            return TreeNode(NodeOperator::of(OperatorKind::Neq));
        case TokenKind::Gt:
            return TreeNode(NodeOperator::of(OperatorKind::Gt));
        case TokenKind::Lt:
            return TreeNode(NodeOperator::of(OperatorKind::Lt));
        case TokenKind::Geq:
            return TreeNode(NodeOperator::of(OperatorKind::Geq));
        case TokenKind::Leq:
            return TreeNode(NodeOperator::of(OperatorKind::Leq));
        case TokenKind::And:
            return TreeNode(NodeOperator::of(OperatorKind::And));
        case TokenKind::Or:
            return TreeNode(NodeOperator::of(OperatorKind::Or));
        case TokenKind::Not:
            return TreeNode(NodeOperator::of(OperatorKind::Not));
        case TokenKind::Assign:
            return TreeNode(NodeOperator::of(OperatorKind::Assign));
        case TokenKind::PlusAssign:
            return TreeNode(NodeOperator::of(OperatorKind::AddAssign));
        case TokenKind::MinusAssign:
            return TreeNode(NodeOperator::of(OperatorKind::SubAssign));
        case TokenKind::StarAssign:
            return TreeNode(NodeOperator::of(OperatorKind::MulAssign));
        case TokenKind::SlashAssign:
            return TreeNode(NodeOperator::of(OperatorKind::DivAssign));
        case TokenKind::PercentAssign:
            return TreeNode(NodeOperator::of(OperatorKind::ModAssign));
        case TokenKind::HatAssign:
            return TreeNode(NodeOperator::of(OperatorKind::ExpAssign));
        case TokenKind::AndAssign:
            return TreeNode(NodeOperator::of(OperatorKind::AndAssign));
        case TokenKind::OrAssign:
            return TreeNode(NodeOperator::of(OperatorKind::OrAssign));
        case TokenKind::Comma:
            return TreeNode(NodeOperator::of(OperatorKind::Tuple));
        case TokenKind::Semicolon:
            return TreeNode(NodeOperator::of(OperatorKind::Chain));
        case TokenKind::Identifier: {
            // The next token decides the role. A name before an assignment operator is written. A
            // name before (, a name or a literal is a function, as in f(x) or sin x. Any other
            // name is read.
            OperatorKind kind = OperatorKind::VariableIdentifierRead;
            if (index + 1 < tokens.size()) {
                const Token& next = tokens[index + 1];
                if (is_assignment_token(next.kind))
                    kind = OperatorKind::VariableIdentifierWrite;
                else if (next.kind == TokenKind::LeftParen || next.kind == TokenKind::Identifier || next.is_literal())
                    kind = OperatorKind::FunctionIdentifier;
            }
            return TreeNode(NodeOperator::named(kind, std::move(token.text)));
        }
        case TokenKind::Float:
            return TreeNode(NodeOperator::constant(Value::floating(token.float_value)));
        case TokenKind::Int:
            return TreeNode(NodeOperator::constant(Value::integer(token.int_value)));
        case TokenKind::Boolean:
            return TreeNode(NodeOperator::constant(Value::boolean(token.bool_value)));
        case TokenKind::String:
            return TreeNode(NodeOperator::constant(Value::string(std::move(token.text))));
        case TokenKind::LeftParen:
        case TokenKind::RightParen:
            break;
    }
    // Parentheses never reach here because build_tree handles them first.
    return empty_root();
}

}  // namespace

// Walks down the right edge. At each level the node fills a free slot, descends into the last
// child when that child takes it, or else adopts the last child and replaces it. In a + b * c, Mul
// descends into Add, finds it full, and adopts b.
Result<void, ExpressionError> insert_back(TreeNode& host_node, TreeNode node) {
    TreeNode* host = &host_node;
    const OperatorKind kind = node.kind();
    for (std::size_t level = 0;; ++level) {
        if (level > kMaxTreeDepth) return fail(too_deep());
        // Reached by 1 !x: Not is unary, so it descends into the constant 1, which holds no
        // children.
        if (is_leaf(host->kind())) return fail(ExpressionError::simple(ErrorKind::LeafAppend));
        auto& children = host->children_mut();
        if (children.size() < max_children(host->kind())) {
            children.push_back(std::move(node));
            return {};
        }
        TreeNode& last = children.back();
        if (takes(last.kind(), kind)) {
            host = &last;
            continue;
        }
        // A leaf never adopts a node, so 1 2 fails here.
        if (is_leaf(kind)) return fail(ExpressionError::simple(ErrorKind::LeafAppend));
        // A group with nothing to attach to fails. 2 (b) reaches here with the formula root as
        // host, and (a)(b) also fails here.
        if (kind == OperatorKind::RootNode && (host->kind() == OperatorKind::RootNode || !node.children().empty() ||
                                               last.kind() == OperatorKind::RootNode))
            return fail(paren_without_operator());
        node.children_mut().push_back(std::move(last));
        last = std::move(node);
        return {};
    }
}

Result<void, ExpressionError> TreeNode::insert_back(TreeNode& host, TreeNode node) {
    return pelorin::insert_back(host, std::move(node));
}

// A ( pushes a new root. A ) folds everything down to that root, pops it and inserts it as one
// RootNode operand, so f(x) gives f holding the group. At the end the formula root is closed the
// same way, and any leftover entry means an unmatched (.
Result<TreeNode, ExpressionError> build_tree(std::vector<Token> tokens) {
    std::vector<TreeNode> stack;
    stack.push_back(empty_root());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TokenKind kind = tokens[i].kind;
        if (kind == TokenKind::LeftParen) {
            stack.push_back(empty_root());
            if (stack.size() > kMaxTreeDepth) return fail(too_deep());
            continue;
        }
        TreeNode node;
        if (kind == TokenKind::RightParen) {
            // Needs the formula root plus one open entry; otherwise the ) has nothing to close.
            if (stack.size() < 2) return fail(unopened());
            auto closed = close_roots(stack);
            QV_TRY(closed);
            node = std::move(stack.back());
            stack.pop_back();
        } else {
            node = make_node(tokens, i);
        }
        auto inserted = insert_node(stack, std::move(node));
        QV_TRY(inserted);
    }
    auto closed = close_roots(stack);
    QV_TRY(closed);
    if (stack.size() > 1) return fail(ExpressionError::simple(ErrorKind::UnclosedParen));
    TreeNode result = std::move(stack.back());
    stack.pop_back();
    // The insertion checks bound each walk and the stack, not subtrees inserted whole, so the
    // finished tree is measured once.
    if (result.depth() > kMaxTreeDepth) return fail(too_deep());
    return result;
}

}  // namespace pelorin
