// Deeply nested formulas fail cleanly instead of exhausting the stack.
#include <string>

#include <gtest/gtest.h>

#include <pelorin/eval.hpp>

#include "helpers.hpp"

namespace pelorin {
namespace {

using test::result_of;

// The shared failure text for every refused nesting, with the "! " mark result_of puts before
// errors.
const std::string kTooDeep = "! Error: formula nested too deeply";

std::string repeat(std::string_view part, std::size_t count) {
    std::string out;
    out.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
}

// Each case nests through a different rule: parentheses, prefix minus and not, function
// application, right-nested +, ^ and =, and nested tuples. All must give the same depth error
// rather than crash.
TEST(Depth, MillionFoldNestingFailsCleanly) {
    const std::size_t n = 1'000'000;
    const std::size_t m = 100'000;
    const std::string cases[] = {
        repeat("(", n),
        repeat("(", n) + "1" + repeat(")", n),
        repeat("-", n) + "1",
        repeat("!", m) + "true",
        repeat("f ", m) + "1",
        repeat("1 + ", m) + "1",
        repeat("2 ^ ", m) + "1",
        repeat("a = ", m) + "1",
        repeat("(1, ", m) + repeat(")", m),
    };
    for (const auto& formula : cases) EXPECT_EQ(result_of(formula), kTooDeep) << formula.substr(0, 12);
    // Closing parentheses alone never nest, so they give the ordinary unmatched-parenthesis error.
    EXPECT_EQ(result_of(repeat(")", n)), "! Found an unmatched closing parenthesis ')'.");
}

// 900 levels stay inside the bound, and 100001 flat tuple elements add no depth.
TEST(Depth, ModerateNestingStillWorks) {
    EXPECT_EQ(result_of(repeat("(", 100) + "1" + repeat(")", 100)), "Int(1)");
    EXPECT_EQ(result_of(repeat("-", 100) + "1"), "Int(1)");
    EXPECT_EQ(result_of(repeat("1 + ", 900) + "1"), "Int(901)");
    EXPECT_EQ(result_of(repeat("(", 900) + "1" + repeat(")", 900)), "Int(1)");
    // Long flat sequences are not nested.
    EXPECT_EQ(result_of("len((" + repeat("1, ", 100000) + "1))"), "Int(100001)");
}

TEST(Depth, HandBuiltDeepTreesAreSafe) {
    // Trees built by hand skip the builder's bound: copying, releasing, walking and
    // evaluating must still hold.
    TreeNode tree(NodeOperator::constant(Value::integer(1)));
    for (int i = 0; i < 200'000; ++i) {
        std::vector<TreeNode> children;
        children.push_back(std::move(tree));
        tree = TreeNode(NodeOperator::of(OperatorKind::Neg), std::move(children));
    }
    // depth counts nodes on the longest path: 200000 Neg nodes over one constant give 200001.
    EXPECT_EQ(tree.depth(), 200'001u);
    EXPECT_FALSE(tree.uses_identifier("x"));
    TreeNode copy = tree;
    EXPECT_EQ(copy.depth(), 200'001u);
    // The copy keeps the full depth, and evaluating it is refused with the same error the builder
    // gives.
    auto value = eval(copy, EmptyContext());
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message(), "Error: formula nested too deeply");
}

}  // namespace
}  // namespace pelorin
