// What the view draws with: the GPU clock (while preparing and once prepared) and the CPU
// message of a machine without a usable GPU implement it. Every call comes from the
// event-loop thread; releasing an implementation releases what it drew with.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "quarvelin/metadata/formula/clock_time.hpp"

namespace quarvelin {

// Instants of the monotonic clock.
using Instant = std::chrono::steady_clock::time_point;

class ClockRenderer {
public:
    virtual ~ClockRenderer() = default;

    // Draws one frame showing `time`.
    virtual void render(const ClockTime& time) = 0;
    // The window has a new inner size, in physical pixels.
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    // When the renderer wants its next frame at the latest, or none.
    virtual std::optional<Instant> next_deadline() const = 0;
    // 1 is full brightness, 0 black.
    virtual void set_dim(float factor) = 0;
};

}  // namespace quarvelin
