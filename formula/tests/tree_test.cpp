/*
 * Checks build_tree through shape_of and shape: how precedence, associativity, prefix operators,
 * calls by juxtaposition, parentheses, commas and semicolons shape the tree, and which token
 * orders are refused. It also covers the RootNode at the top, insert_back, uses_identifier,
 * copying and the operator table.
 */
#include <gtest/gtest.h>

#include <pelorin/tree.hpp>

#include "helpers.hpp"

namespace pelorin {
namespace {

using test::FormulaCase;
using test::shape_of;

// The rows fix these rules. ^ groups left to right like - does. Prefix minus binds looser than ^
// but tighter than *. = groups right to left while += does not. An identifier followed by a value
// is a call binding tighter than *, as in "f 2 * 3". Each parenthesis pair adds a Root. , builds
// Tuple and ; builds Chain, with ; binding looser.
TEST(BuildTree, Shapes) {
    const FormulaCase cases[] = {
        {"", ""},
        {"1 + 2 * 3", "Add(1, Mul(2, 3))"},
        {"1 - 2 - 3", "Sub(Sub(1, 2), 3)"},
        {"2 ^ 3 ^ 2", "Exp(Exp(2, 3), 2)"},
        {"a < b == c", "Eq(Lt(a, b), c)"},
        {"a || b && c", "Or(a, And(b, c))"},
        {"-2 ^ 2", "Neg(Exp(2, 2))"},
        {"-2 * 3", "Mul(Neg(2), 3)"},
        {"2 * -3", "Mul(2, Neg(3))"},
        {"2 ^ -1", "Exp(2, Neg(1))"},
        {"a - -b", "Sub(a, Neg(b))"},
        {"!a && b", "And(Not(a), b)"},
        {"- - 1", "Neg(Neg(1))"},
        {"(-1)", "Root(Neg(1))"},
        {"1 - -1", "Sub(1, Neg(1))"},
        {"1, -1", "Tuple(Root(1), Root(Neg(1)))"},
        {"\"s\" - 1", "Sub(\"s\", 1)"},
        {"(1) - 1", "Sub(Root(1), 1)"},
        {"a = b = c", "Assign(w:a, Assign(w:b, c))"},
        {"a += 1", "AddAssign(w:a, 1)"},
        {"a == 1", "Eq(a, 1)"},
        {"a + b += c", "AddAssign(Add(a, w:b), c)"},
        {"f(x) + 1", "Add(f(Root(x)), 1)"},
        {"f x + 1", "Add(f(x), 1)"},
        {"f(a, b)", "f(Root(Tuple(Root(a), Root(b))))"},
        {"f()", "f(Root())"},
        {"a b", "a(b)"},
        {"f g h", "f(g(h))"},
        {"f 2 * 3", "Mul(f(2), 3)"},
        {"a, b, c", "Tuple(Root(a), Root(b), Root(c))"},
        {"a,", "Tuple(Root(a), Root())"},
        {", a", "Tuple(Root(), Root(a))"},
        {"a; b", "Chain(Root(a), Root(b))"},
        {"a; b, c", "Chain(Root(a), Tuple(Root(b), Root(c)))"},
        {"(a, b); c", "Chain(Root(Root(Tuple(Root(a), Root(b)))), Root(c))"},
        {"a; b, c; d", "Chain(Root(a), Chain(Tuple(Root(b), Root(c)), Root(d)))"},
        {"x; a, b; c", "Chain(Root(x), Chain(Tuple(Root(a), Root(b)), Root(c)))"},
        {"(a, b)", "Root(Tuple(Root(a), Root(b)))"},
        {"()", "Root()"},
    };
    // The formula is streamed with each failure so a failing row can be found.
    for (const auto& c : cases) EXPECT_EQ(shape_of(c.formula), c.expected) << c.formula;
}

// Four kinds of refusal: a closing parenthesis with no opener, an opener left unclosed, a value
// following a finished leaf such as "1 2", and a parenthesis next to something that takes no
// argument on that side.
TEST(BuildTree, Failures) {
    const char* unopened = "! Found an unmatched closing parenthesis ')'.";
    const char* unclosed = "! Found an unmatched opening parenthesis '('.";
    const char* leaf = "! Tried to append a node to a leaf node.";
    const char* paren =
        "! Found an opening parenthesis that is preceded by something that does not take any "
        "arguments on the right, or found a closing parenthesis that is succeeded by something "
        "that does not take any arguments on the left.";
    const FormulaCase cases[] = {
        {")", unopened},    {"a, b)", unopened}, {"a, b; c", unopened}, {"(a, b; c)", unopened}, {"(a", unclosed},
        {"((1)", unclosed}, {"1 2", leaf},       {"(1) 2", leaf},       {"2 f(x)", leaf},        {"f(a, b) !c", leaf},
        {"1 (2)", paren},   {"(1)(2)", paren},   {"2 + 3 (4)", paren},
    };
    for (const auto& c : cases) EXPECT_EQ(shape_of(c.formula), c.expected) << c.formula;
}

// Even a plain formula is wrapped in one RootNode. The Debug forms show how a constant and a read
// carry their data.
TEST(BuildTree, TopIsAlwaysARootNode) {
    auto tree = build_tree(*tokenize("1 + x"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->kind(), OperatorKind::RootNode);
    ASSERT_EQ(tree->children().size(), 1u);
    EXPECT_EQ(tree->children()[0].op().debug(), "Add");
    EXPECT_EQ(tree->children()[0].children()[0].op().debug(), "Const { value: Int(1) }");
    EXPECT_EQ(tree->children()[0].children()[1].op().debug(), "VariableIdentifierRead { identifier: \"x\" }");
}

// insert_back places a node below the host's open end, so Neg goes under Root and 2 goes under
// Neg. A constant leaf refuses any child with LeafAppend.
TEST(BuildTree, InsertBackBelowAHost) {
    TreeNode host(NodeOperator::of(OperatorKind::RootNode));
    ASSERT_TRUE(TreeNode::insert_back(host, TreeNode(NodeOperator::of(OperatorKind::Neg))));
    ASSERT_TRUE(TreeNode::insert_back(host, TreeNode(NodeOperator::constant(Value::integer(2)))));
    EXPECT_EQ(test::shape(host), "Root(Neg(2))");
    TreeNode leaf(NodeOperator::constant(Value::integer(1)));
    auto refused = TreeNode::insert_back(leaf, TreeNode(NodeOperator::of(OperatorKind::Add)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::LeafAppend);
}

// uses_identifier matches variable reads and writes by exact name. Text inside a string, a
// function name and a prefix of a name do not count.
TEST(BuildTree, FindsVariableReadsAndWrites) {
    auto tree = build_tree(*tokenize("f(__a) + \"__b\" + g __c; __d = 1"));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->uses_identifier("__a"));
    EXPECT_TRUE(tree->uses_identifier("__c"));
    EXPECT_TRUE(tree->uses_identifier("__d"));
    EXPECT_FALSE(tree->uses_identifier("__b"));  // a string
    EXPECT_FALSE(tree->uses_identifier("f"));    // a function
    EXPECT_FALSE(tree->uses_identifier("__"));
}

// A copy-constructed tree, a copy-assigned tree and a tree moved from a copy all render the same
// shape as the original.
TEST(BuildTree, CopiesAreDeepAndEqualInShape) {
    auto tree = build_tree(*tokenize("f(a, -b) * 2; c"));
    ASSERT_TRUE(tree);
    TreeNode copy = *tree;
    TreeNode assigned;
    assigned = copy;
    EXPECT_EQ(test::shape(copy), test::shape(*tree));
    EXPECT_EQ(test::shape(assigned), test::shape(*tree));
    TreeNode moved = std::move(copy);
    EXPECT_EQ(test::shape(moved), test::shape(*tree));
}

// Spot checks: calls at 190 bind above Exp at 120, and Chain at 0 is lowest. RootNode takes one
// child while Tuple has no limit, and of the three kinds checked only Assign groups right to left.
TEST(Operators, Table) {
    EXPECT_EQ(precedence(OperatorKind::Exp), 120);
    EXPECT_EQ(precedence(OperatorKind::FunctionIdentifier), 190);
    EXPECT_EQ(precedence(OperatorKind::Chain), 0);
    EXPECT_EQ(max_children(OperatorKind::RootNode), 1u);
    EXPECT_EQ(max_children(OperatorKind::Tuple), kNoChildLimit);
    EXPECT_TRUE(is_right_to_left(OperatorKind::Assign));
    EXPECT_FALSE(is_right_to_left(OperatorKind::AddAssign));
    EXPECT_FALSE(is_right_to_left(OperatorKind::Exp));
    EXPECT_EQ(operator_name(OperatorKind::VariableIdentifierWrite), "VariableIdentifierWrite");
}

}  // namespace
}  // namespace pelorin
