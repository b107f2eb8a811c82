// The compact form of a tree: the same results in less room, and the tokenizer's limit.
#include <string>

#include <gtest/gtest.h>

#include <pelorin/compact_tree.hpp>
#include <pelorin/eval.hpp>
#include <pelorin/token.hpp>
#include <pelorin/tree.hpp>

#include "helpers.hpp"

namespace pelorin {
namespace {

std::string repeat(std::string_view part, std::size_t count) {
    std::string out;
    out.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
}

CompactTree compact(std::string_view formula) {
    auto tree = compile(formula);
    EXPECT_TRUE(tree) << formula << ": " << tree.error().message();
    return tree ? std::move(*tree) : *compile("");
}

TEST(CompactTree, GroupsThatOnlyWrapTheirContentTakeNoRoom) {
    const struct {
        const char* formula;
        std::size_t nodes;
    } cases[] = {
        {"", 1},              // the empty formula: a RootNode without children
        {"((((1))))", 1},     // the constant alone
        {"(1, 2)", 3},        // Tuple, 1, 2
        {"f(x) + 1", 4},      // x, f, 1, Add
        {"()", 1},            // an empty group gives Empty
        {"(1, , 2)", 4},      // the empty element keeps its RootNode
        {"a; (b, c); d", 6},  // Chain, a, Tuple, b, c, d
    };
    for (const auto& c : cases) EXPECT_EQ(compact(c.formula).node_count(), c.nodes) << c.formula;
}

TEST(CompactTree, HoldsSixteenBytesANodeAndEachTextOnce) {
    const std::string names = "f((" + repeat("some_name, \"a text\", 12345, 2.5, true, ", 1000) + "x))";
    const CompactTree tree = compact(names);
    // Names and texts: 9 bytes and 6 bytes, 1000 times, and f and x.
    const std::size_t texts = 1000 * (9 + 6) + 2;
    EXPECT_LE(tree.memory_bytes(), 16 * tree.node_count() + texts + 16);
    EXPECT_LE(tree.memory_bytes(), 3 * names.size());
}

TEST(CompactTree, EvaluatesInTheOrderOfTheTree) {
    test::MapContext context;
    context.variables.emplace("x", Value::integer(7));
    context.functions.emplace(
        "twice", [](const Value& v) -> Result<Value, ExpressionError> { return Value::integer(*v.as_int() * 2); });
    const test::FormulaCase cases[] = {
        {"twice(x) + 1", "Int(15)"},
        {"(x, \"a\", 2.5, true, ())", "Tuple([Int(7), String(\"a\"), Float(2.5), Boolean(true), Empty])"},
        // The first failure in the order of evaluation wins; nothing after it runs.
        {"1 / 0 + y", "! Error dividing 1 / 0"},
        {"y + 1 / 0", "! Variable identifier is not bound to anything by context: y."},
        {"if(x > 3, \"big\", \"small\")", "String(\"big\")"},
        // More values wait at once than the stack keeps in place.
        {"len((1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11))", "Int(11)"},
        {"(1, (2, (3, (4, (5, (6, (7, (8, (9, 10)))))))))",
         "Tuple([Int(1), Tuple([Int(2), Tuple([Int(3), Tuple([Int(4), Tuple([Int(5), Tuple([Int(6), Tuple([Int(7), "
         "Tuple([Int(8), Tuple([Int(9), Int(10)])])])])])])])])])"},
    };
    for (const auto& c : cases) EXPECT_EQ(test::result_of(c.formula, context), c.expected) << c.formula;
}

TEST(CompactTree, HandBuiltTreesKeepEveryNode) {
    // Builders never make these, but a hand-built tree keeps its meaning: a RootNode with two
    // children gives its first, a Const with a child is refused, a Tuple constant is copied.
    std::vector<TreeNode> two(2);
    two[0] = TreeNode(NodeOperator::constant(Value::integer(1)));
    two[1] = TreeNode(NodeOperator::constant(Value::integer(2)));
    const TreeNode root(NodeOperator::of(OperatorKind::RootNode), std::move(two));
    EXPECT_EQ(CompactTree::from(root)->eval(EmptyContext())->debug(), "Int(1)");

    std::vector<TreeNode> one(1);
    one[0] = TreeNode(NodeOperator::constant(Value::integer(1)));
    const TreeNode constant(NodeOperator::constant(Value::integer(5)), std::move(one));
    EXPECT_EQ(CompactTree::from(constant)->eval(EmptyContext()).error().message(),
              "An operator expected 0 arguments, but got 1.");

    Value::TupleType elements;
    elements.push_back(Value::integer(1));
    elements.emplace_back();
    const TreeNode tuple(NodeOperator::constant(Value::tuple(std::move(elements))));
    EXPECT_EQ(CompactTree::from(tuple)->eval(EmptyContext())->debug(), "Tuple([Int(1), Empty])");
}

TEST(CompactTree, CopiesAreIndependent) {
    std::optional<CompactTree> tree(compact("str::to_uppercase(\"abc\") + name"));
    const CompactTree copy = *tree;
    tree.reset();
    test::MapContext context;
    context.variables.emplace("name", Value::from_text("d"));
    EXPECT_EQ(copy.eval(context)->debug(), "String(\"ABCd\")");
    EXPECT_TRUE(copy.uses_identifier("name"));
    EXPECT_FALSE(copy.uses_identifier("abc"));
}

TEST(Tokenize, StopsAtTheLimitItIsGiven) {
    EXPECT_TRUE(tokenize("1 + 2", 3));
    EXPECT_TRUE(tokenize("1 + 2  // blanks and comments beyond the limit are no tokens\n ", 3));
    auto refused = tokenize("1 + 2 + 3", 3);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Error: formula too long: more than 3 names, numbers, texts and operators");
    // The whole text is read first, so its own errors come first.
    EXPECT_EQ(tokenize("1 + 2 + \"", 3).error().kind(), ErrorKind::UnclosedQuote);
    // Without a limit there is none.
    EXPECT_EQ(tokenize(repeat("1, ", 20'000))->size(), 40'000u);
}

}  // namespace
}  // namespace pelorin
