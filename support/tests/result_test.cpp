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

}  // namespace
}  // namespace quarvelin
