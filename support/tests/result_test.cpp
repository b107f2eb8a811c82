#include <gtest/gtest.h>

#include <memory>

#include "quarvelin/support/result.hpp"

namespace quarvelin {
namespace {

Result<int> half(int n) {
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
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);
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
    EXPECT_EQ(quarter(6).error(), "odd number 3");
}

}  // namespace
}  // namespace quarvelin
