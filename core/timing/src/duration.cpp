/*
 * Builds Durations from milliseconds, nanoseconds or a chrono span by splitting them into whole
 * seconds and nanoseconds. It formats them in the largest unit whose whole part is not zero.
 */
#include "quarvelin/timing/duration.hpp"

#include <fmt/format.h>

namespace quarvelin {

Duration Duration::from_millis(std::uint64_t millis) {
    // The remainder is at most 999, so 999,000,000 nanoseconds still fit 32 bits; the largest
    // count leaves 615 ms.
    return Duration{millis / 1000, static_cast<std::uint32_t>(millis % 1000) * 1'000'000u};
}

Duration Duration::from_nanos(std::uint64_t nanos) {
    return Duration{nanos / 1'000'000'000u, static_cast<std::uint32_t>(nanos % 1'000'000'000u)};
}

Duration Duration::from_chrono(std::chrono::nanoseconds span) {
    if (span.count() <= 0) return Duration{};
    return from_nanos(static_cast<std::uint64_t>(span.count()));
}

namespace {

// "whole" followed by ".rest" with `digits` digits and the trailing zeros cut, then unit.
std::string with_fraction(std::uint64_t whole, std::uint32_t rest, int digits, std::string_view unit) {
    std::string out = fmt::format("{}", whole);
    if (rest != 0) {
        // Zero-pads the rest to the width of its unit, so 5 ns beyond a whole second becomes
        // "000000005" and 3.000000005s keeps its inner zeros.
        std::string fraction = fmt::format("{:0{}}", rest, digits);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        out += '.';
        out += fraction;
    }
    out += unit;
    return out;
}

}  // namespace

std::string format_duration(Duration duration) {
    if (duration.seconds > 0) return with_fraction(duration.seconds, duration.nanoseconds, 9, "s");
    const std::uint32_t nanos = duration.nanoseconds;
    if (nanos >= 1'000'000u) return with_fraction(nanos / 1'000'000u, nanos % 1'000'000u, 6, "ms");
    if (nanos >= 1'000u) return with_fraction(nanos / 1'000u, nanos % 1'000u, 3, "\u00b5s");
    return fmt::format("{}ns", nanos);
}

}  // namespace quarvelin
