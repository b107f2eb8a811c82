// Letting go of a tree never allocates, however large and deep it is: a program that has
// run out of memory can still throw a formula away. The program counts every allocation.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <pelorin/compact_tree.hpp>
#include <pelorin/eval.hpp>
#include <pelorin/token.hpp>
#include <pelorin/tree.hpp>
#include <quarvelin/testing/allocation_counter.hpp>

namespace pelorin {
namespace {

using quarvelin::testing::AllocationCounter;

// Reserves the full length once and then appends part count times, so repeat("ab", 3) gives
// "ababab".
std::string repeat(std::string_view part, std::size_t count) {
    std::string out;
    out.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
}

// Names long enough to live on the heap, so that releasing them frees memory too.
std::string long_name(std::size_t i) { return "a_name_too_long_for_the_small_string_" + std::to_string(i); }

// Each pass makes the whole tree the only child of a new Neg. chain(3) is Neg(Neg(Neg(read))), and
// chain(100000) is 100001 nodes deep with a heap-held name at the bottom.
TreeNode chain(std::size_t length) {
    TreeNode tree(NodeOperator::named(OperatorKind::VariableIdentifierRead, long_name(0)));
    for (std::size_t i = 0; i < length; ++i) {
        std::vector<TreeNode> children;
        children.push_back(std::move(tree));
        tree = TreeNode(NodeOperator::of(OperatorKind::Neg), std::move(children));
    }
    return tree;
}

// Every shape at once: wide tuples, deep chains, calls and strings, in a fixed pseudo-random mix.
TreeNode mixed(std::size_t nodes) {
    // A xorshift generator from a fixed seed, so every run builds the same mix.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<TreeNode> pool;
    for (std::size_t i = 0; i < nodes; ++i) {
        // pick 0 adds a string constant leaf and picks 1 and 2 add a variable read leaf; a leaf is
        // also forced while the pool is empty. Picks 3 to 6 wrap one or two of the newest pool
        // entries, and pick 7 wraps up to 64.
        const std::uint64_t pick = next() % 8;
        if (pick < 3 || pool.empty()) {
            pool.emplace_back(pick == 0 ? NodeOperator::constant(Value::string(long_name(i)))
                                        : NodeOperator::named(OperatorKind::VariableIdentifierRead, long_name(i)));
            continue;
        }
        // Examples: pick 4 gives take 1 + 0 = 1, so a function call over one child; pick 5 gives 1
        // + 1 = 2, so a Tuple. pick 7 gives 1 to 64. The count is capped by the pool size.
        const std::size_t take = std::min<std::size_t>(pool.size(), pick == 7 ? 1 + next() % 64 : 1 + pick % 2);
        std::vector<TreeNode> children;
        for (std::size_t k = 0; k < take; ++k) {
            // Children are taken from the back of the pool, so they come out in reverse order;
            // only the count matters here.
            children.push_back(std::move(pool.back()));
            pool.pop_back();
        }
        const OperatorKind kind = take == 1 ? OperatorKind::FunctionIdentifier : OperatorKind::Tuple;
        pool.emplace_back(
            kind == OperatorKind::FunctionIdentifier ? NodeOperator::named(kind, long_name(i)) : NodeOperator::of(kind),
            std::move(children));
    }
    // Whatever is left in the pool becomes the children of one Tuple, so every node built ends up
    // in the returned tree.
    return TreeNode(NodeOperator::of(OperatorKind::Tuple), std::move(pool));
}

TEST(Teardown, ReleasingTreesNeverAllocates) {
    struct Case {
        const char* name;
        TreeNode tree;
    };
    std::vector<Case> cases;
    cases.push_back({"a chain of 100000", chain(100'000)});
    cases.push_back({"a mix of 100000", mixed(100'000)});
    // Twenty thousand parenthesized triples, each with a read, a long string and a negated call,
    // all inside one call. This tests a tree as the parser actually builds it.
    auto built = build_tree(*tokenize("f(" + repeat("(x, \"" + long_name(1) + "\", -g(y)), ", 20'000) + "z)"));
    ASSERT_TRUE(built);
    cases.push_back({"a built formula", std::move(*built)});
    for (Case& c : cases) {
        // The tree is built before the counter, so only teardown is counted; holding it in an
        // optional lets reset() destroy it while the counter is live.
        std::optional<TreeNode> tree(std::move(c.tree));
        const AllocationCounter counter;
        tree.reset();
        EXPECT_EQ(counter.allocations(), 0) << c.name;
        // Negative live bytes means more bytes were freed than allocated, so the tree really
        // released its memory.
        EXPECT_LT(counter.live_bytes(), 0) << c.name;  // and it did let go
    }
}

TEST(Teardown, ReplacingATreeNeverAllocates) {
    TreeNode tree = mixed(100'000);
    TreeNode other(NodeOperator::of(OperatorKind::RootNode));
    const AllocationCounter counter;
    // Move-assigning drops the old 100000-node tree. That must free memory without allocating and
    // leave a childless RootNode in place.
    tree = std::move(other);
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_EQ(tree.kind(), OperatorKind::RootNode);
    EXPECT_TRUE(tree.children().empty());
}

TEST(Teardown, ReleasingACompactTreeNeverAllocates) {
    // compile yields a CompactTree; the formula holds twenty thousand elements of one tuple passed
    // to len, and gets the same zero-allocation checks.
    auto compact = compile("len((" + repeat("x, \"" + long_name(2) + "\", -g(y), ", 20'000) + "z))");
    ASSERT_TRUE(compact);
    std::optional<CompactTree> tree(std::move(*compact));
    const AllocationCounter counter;
    tree.reset();
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_LT(counter.live_bytes(), 0);
}

}  // namespace
}  // namespace pelorin
