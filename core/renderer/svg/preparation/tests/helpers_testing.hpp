// For tests of the helpers that draw parts ahead: a gate that holds helpers at a point of
// their work until the test opens it, and waiting for a condition, both with limits that only
// catch hangs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include "quarvelin/renderer/svg/preparation/hands_ahead.hpp"

namespace quarvelin::helpers_testing {

inline constexpr std::chrono::minutes kHangLimit{2};

// Polls `done` until it holds; fails the test after the limit.
inline bool eventually(const std::function<bool()>& done, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "time-out waiting for " << what;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Helpers of earlier tests may still be ending; the budget is whole again once they are gone.
inline bool no_helper_left() {
    return eventually([] { return helpers_alive() == 0; }, "the helpers to end");
}

class Gate {
public:
    // Called by a helper: counts it as arrived, then waits until the gate opens (or, should
    // the test never open it, until the limit).
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait_for(lock, kHangLimit, [&] { return open_; });
    }

    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    std::size_t arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

    bool wait_for_arrivals(std::size_t count) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, kHangLimit, [&] { return arrived_ >= count; })) return true;
        ADD_FAILURE() << "time-out: " << arrived_ << " of " << count << " helpers arrived at the gate";
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
    bool open_ = false;
};

}  // namespace quarvelin::helpers_testing
