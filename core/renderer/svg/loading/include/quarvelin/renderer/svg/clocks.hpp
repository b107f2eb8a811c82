// The two clocks a renderer reads: the monotonic clock (frame instants, fades, timers) and
// the local wall clock (the time of the first style). Tests hand in clocks of their own.
#pragma once

#include <chrono>
#include <functional>

#include "quarvelin/metadata/formula/clock_time.hpp"
#include "quarvelin/renderer/clock_renderer.hpp"

namespace quarvelin {

struct Clocks {
    std::function<Instant()> monotonic = [] { return std::chrono::steady_clock::now(); };
    std::function<ClockTime()> wall = [] { return ClockTime::now_local(); };
};

}  // namespace quarvelin
