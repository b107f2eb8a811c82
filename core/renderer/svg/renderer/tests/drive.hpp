// Driving a whole renderer with real worker threads from a test: poll the preparing state
// and draw frames (which run the workers' GPU work) until the clock is ready, and until its
// full-size layers are in. Each fails the test with a message instead of waiting for ever.
// Also the test time at a given time of day, and a whole offscreen drawing of a face.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"
#include "quarvelin/renderer/svg/renderer/preparing_renderer.hpp"

namespace quarvelin::testing {

inline constexpr std::chrono::seconds kWorkerLimit{60};

// The test time with the clock set to the given time of day.
inline ClockTime at(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, std::uint32_t millisecond = 0) {
    ClockTime time = ClockTime::test_time();
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.millisecond = millisecond;
    return time;
}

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

// `face` with `settings` drawn at `time` (its wall clock stopped there) into an offscreen
// target of its own once the full-size layers are in, as read back; empty (with a test
// failure) when that fails.
inline RasterImage draw_offscreen(std::string_view face, const SettingsMap& settings, std::uint32_t width,
                                  std::uint32_t height, const ClockTime& time) {
    auto target = std::make_shared<OffscreenTarget>();
    RendererOptions options;
    options.clocks.wall = [time] { return time; };
    auto created = create_renderer(FaceSource::from_content(std::string(face)), settings,
                                   OffscreenDestination{target, width, height}, std::move(options));
    if (!created) {
        ADD_FAILURE() << created.error().message;
        return {};
    }
    auto clock = poll_until_ready(**created);
    if (!clock || !render_until_full_size(*clock, time)) return {};
    const gpu::Gpu& gpu = *clock->context().gpu;
    auto image = gpu::read_texture(gpu.instance, gpu.device, gpu.queue, target->texture().get());
    EXPECT_TRUE(image) << image.error();
    return image ? std::move(*image) : RasterImage{};
}

}  // namespace quarvelin::testing
