/*
 * Tests Result: it holds either a value or a failure sentence made by fail, it works with
 * move-only values and void, and QV_TRY and QV_TRY_ASSIGN return the first failure from the
 * enclosing function unchanged.
 */
#include <gtest/gtest.h>

#include <memory>

#include "quarvelin/support/result.hpp"

namespace quarvelin {
namespace {

Result<int> half(int n) {
    // The sentence names the odd number, so the tests can tell which halving step failed.
    if (n % 2 != 0) return fail("odd number " + std::to_string(n));
    return n / 2;
}

TEST(Result, CarriesValueOrSentence) {
    const auto good = half(4);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 2);
    const auto bad = half(3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "odd number 3");
}

TEST(Result, MoveOnlyValuesAndVoid) {
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    // Moving the Result lets value() hand over the unique_ptr, which could not be copied out.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);
    // A default-built Result<void> counts as success.
    Result<void> ok;
    EXPECT_TRUE(ok);
    Result<void> failed = fail("no");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no");
}

// Halves twice; the first failure is passed up unchanged.
Result<std::string> quarter(int n) {
    auto once = half(n);
    QV_TRY(once);
    auto twice = half(*once);
    QV_TRY(twice);
    return std::to_string(*twice);
}

TEST(Result, TryPassesTheFirstFailureUp) {
    EXPECT_EQ(*quarter(8), "2");
    EXPECT_EQ(quarter(3).error(), "odd number 3");
    // 6 halves to 3, so the failure comes from the second step and names 3, not 6.
    EXPECT_EQ(quarter(6).error(), "odd number 3");
}

// The same with the binding form: into a new name, into a variable that exists, a value
// that can only be moved, and a call made once whether it fails or not.
Result<std::unique_ptr<int>> boxed_half(int n, int& calls) {
    ++calls;
    QV_TRY_ASSIGN(const int value, half(n));
    return std::make_unique<int>(value);
}

Result<int> eighth(int n, int& calls) {
    QV_TRY_ASSIGN(auto box, boxed_half(n, calls));
    int result = 0;
    QV_TRY_ASSIGN(result, half(*box));
    QV_TRY(half(result));  // not named
    return result / 2;
}

TEST(Result, TryAssignBindsTheValueOrPassesTheFirstFailureUp) {
    struct Case {
        int n;
        Result<int> expected;
        int calls;
    };
    // 16 gives 8, 4 and then 2; 3 fails in boxed_half, 6 at half(*box) and 12 at the unnamed
    // QV_TRY. calls stays 1 in each case, so boxed_half runs once even when it fails.
    const Case cases[] = {
        {16, 2, 1},
        {3, fail("odd number 3"), 1},
        {6, fail("odd number 3"), 1},
        {12, fail("odd number 3"), 1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const Result<int> got = eighth(c.n, calls);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.n;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.n;
        } else {
            EXPECT_EQ(got.error(), c.expected.error()) << c.n;
        }
        EXPECT_EQ(calls, c.calls) << c.n;
    }
}

Result<void> check_even(int n) {
    // QV_TRY also takes a temporary; the halved value is dropped and only a failure matters.
    QV_TRY(half(n));
    return {};
}

TEST(Result, TryTakesAResultThatIsNotNamed) {
    EXPECT_TRUE(check_even(2));
    EXPECT_EQ(check_even(5).error(), "odd number 5");
}

}  // namespace
}  // namespace quarvelin
