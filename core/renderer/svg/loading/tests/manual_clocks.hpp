// Test clocks: a monotonic clock and a wall clock that move only when the test moves them.
#pragma once

#include <chrono>
#include <memory>

#include "quarvelin/renderer/svg/clocks.hpp"

namespace quarvelin::testing {

class ManualClocks {
public:
    ManualClocks() : state_(std::make_shared<State>()) {}

    // Clocks reading this object's instants (they stay valid after it is gone).
    Clocks clocks() const {
        Clocks result;
        result.monotonic = [state = state_] { return state->now; };
        result.wall = [state = state_] { return state->wall; };
        return result;
    }

    Instant now() const { return state_->now; }
    void advance(std::chrono::nanoseconds span) { state_->now += span; }
    void set_wall(const ClockTime& time) { state_->wall = time; }

private:
    struct State {
        // Far from the epoch so that instants before the start stay representable.
        Instant now = Instant{} + std::chrono::hours(1000);
        ClockTime wall = ClockTime::test_time();
    };
    std::shared_ptr<State> state_;
};

}  // namespace quarvelin::testing
