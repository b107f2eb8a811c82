// Times a start-up step by step and logs each step and the total at info level.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "quarvelin/timing/duration.hpp"

namespace quarvelin {

class StepTimer {
public:
    using Clock = std::chrono::steady_clock;
    // Source of monotonic instants; tests pass a fake one.
    using Now = std::function<Clock::time_point()>;

    // start = lap = now.
    static StepTimer start(std::string label, Now now = {});

    // Logs "{label}: {step} took {time since the lap}" and moves the lap to now (also when
    // info lines are not written). Returns the time it logged.
    Duration step(std::string_view step_name);
    // Logs "{label}: total {time since the start}" and returns that time.
    Duration total() const;

    const std::string& label() const { return label_; }

private:
    StepTimer(std::string label, Now now, Clock::time_point start);

    std::string label_;
    Now now_;
    Clock::time_point start_;
    Clock::time_point lap_;
};

}  // namespace quarvelin
