// Durations as log lines write them: 1.5s, 250ms, 12.345µs, 800ns.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>

namespace quarvelin {

// A non-negative span of time: whole seconds and the nanoseconds below one second.
// Wide enough for any count of milliseconds that fits 64 bits.
struct Duration {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // 0 to 999'999'999

    static Duration from_millis(std::uint64_t millis);
    static Duration from_nanos(std::uint64_t nanos);
    // A negative span counts as zero.
    static Duration from_chrono(std::chrono::nanoseconds span);

    friend auto operator<=>(const Duration&, const Duration&) = default;
};

// The whole part in the largest unit that fits (s, ms, µs, ns), then a point and the rest
// down to the nanosecond without trailing zeros when the rest is not zero.
std::string format_duration(Duration duration);

}  // namespace quarvelin
