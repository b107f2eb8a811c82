// Driving a whole renderer with real worker threads from a test: poll the preparing state
// and draw frames (which run the workers' GPU work) until the clock is ready, and until its
// full-size layers are in. Each fails the test with a message instead of waiting for ever.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "quarvelin/renderer/svg/renderer/preparing_renderer.hpp"

namespace quarvelin::testing {

inline constexpr std::chrono::seconds kWorkerLimit{60};

// Polls until the preparation delivers; null (with a test failure) when it fails or takes
// longer than the limit.
inline std::unique_ptr<SvgClockRenderer> poll_until_ready(PreparingRenderer& preparing) {
    const auto give_up = std::chrono::steady_clock::now() + kWorkerLimit;
    while (std::chrono::steady_clock::now() < give_up) {
        auto polled = preparing.poll();
        if (auto* ready = std::get_if<PreparingRenderer::Ready>(&polled)) return std::move(*ready);
        if (auto* failed = std::get_if<PreparingRenderer::Failed>(&polled)) {
            ADD_FAILURE() << "the preparation failed: " << failed->error;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the preparation did not deliver within " << kWorkerLimit.count() << " s";
    return nullptr;
}

// Draws frames showing `time` until the full-size layers are in; false (with a test
// failure) when that takes longer than the limit.
inline bool render_until_full_size(SvgClockRenderer& clock, const ClockTime& time) {
    const auto give_up = std::chrono::steady_clock::now() + kWorkerLimit;
    clock.render(time);
    while (std::chrono::steady_clock::now() < give_up) {
        const SvgClockRendererState state = clock.state();
        if (!state.full_size_job && !state.full_size_pending) {
            clock.render(time);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        clock.render(time);
    }
    ADD_FAILURE() << "the full-size layers did not come within " << kWorkerLimit.count() << " s";
    return false;
}

}  // namespace quarvelin::testing
