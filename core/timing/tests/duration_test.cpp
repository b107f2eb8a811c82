/*
 * Tests how Durations are split and ordered, how they are formatted in the largest fitting unit
 * with trailing zeros cut, the largest millisecond count, and how negative chrono spans are
 * clamped.
 */
#include "quarvelin/timing/duration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quarvelin {
namespace {

TEST(FormatDuration, PicksTheLargestUnitAndCutsTrailingZeros) {
    struct Case {
        Duration duration;
        const char* text;
    };
    // The cases sit on unit borders: 999 ns stays in ns, 1000 ns becomes 1µs, and 1,000,001 ns
    // keeps the zeros inside its fraction.
    const Case cases[] = {
        {Duration::from_millis(1500), "1.5s"},
        {Duration::from_millis(2000), "2s"},
        {Duration::from_millis(250), "250ms"},
        {Duration::from_nanos(12'345), "12.345\u00b5s"},
        {Duration::from_nanos(800), "800ns"},
        {Duration{}, "0ns"},
        {Duration::from_nanos(1'000), "1\u00b5s"},
        {Duration::from_nanos(999), "999ns"},
        {Duration::from_nanos(1'000'001), "1.000001ms"},
        {Duration::from_nanos(999'999'999), "999.999999ms"},
        {Duration{3, 5}, "3.000000005s"},
        {Duration{61, 100'000'000}, "61.1s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_duration(c.duration), c.text);
    }
}

TEST(FormatDuration, HoldsTheLargestMillisecondCount) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const Duration d = Duration::from_millis(max);
    EXPECT_EQ(d.seconds, max / 1000);
    // The maximum of 18,446,744,073,709,551,615 ms leaves 615 ms beyond the whole seconds.
    EXPECT_EQ(d.nanoseconds, 615'000'000u);
    EXPECT_EQ(format_duration(d), "18446744073709551.615s");
}

TEST(Duration, ComparesBySecondsThenNanoseconds) {
    EXPECT_LT(Duration::from_millis(999), Duration::from_millis(1000));
    // The defaulted comparison orders by seconds first, so a larger nanosecond part never
    // outweighs a whole second.
    EXPECT_LT((Duration{1, 999'999'999}), (Duration{2, 0}));
    EXPECT_EQ(Duration::from_chrono(std::chrono::nanoseconds(-5)), Duration{});
    EXPECT_EQ(Duration::from_chrono(std::chrono::milliseconds(1500)), Duration::from_millis(1500));
}

}  // namespace
}  // namespace quarvelin
