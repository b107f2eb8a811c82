// Shared pieces of the GPU tests: one headless device per test program (Dawn's OpenGL ES
// backend needs EGL_PLATFORM=surfaceless without a display; the test harness sets it, the
// program never does), a fixture that fails a test on any uncaptured GPU error, and small
// drawing helpers around an offscreen RGBA8 target. A watchdog ends the program with a
// message when forwarded GPU work waits too long for a pump (a test that joins a worker
// without pumping would otherwise hang).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quad_pass.hpp"
#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"

namespace quarvelin::gpu_test {

using Rgba = std::array<std::uint8_t, 4>;

// The device of this test program, made on first use; null (with a test failure) when
// there is none.
gpu::Gpu* shared_gpu();

// Ends the test program (exit code 1, a message on standard error naming `what`) when an
// item of forwarded work has waited `limit` for the device's thread: a test that joins a
// worker without pumping fails with that message instead of hanging.
class PumpWatchdog {
public:
    PumpWatchdog(std::shared_ptr<gpu::DeviceThread> device_thread, std::chrono::milliseconds limit, std::string what);
    ~PumpWatchdog();
    PumpWatchdog(const PumpWatchdog&) = delete;
    PumpWatchdog& operator=(const PumpWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// How long forwarded work of a GPU test may wait for a pump.
inline constexpr std::chrono::seconds kPumpLimit{60};

// On the device's thread: pumps `device_thread` until `done` is true; false (with a test
// failure naming `what`) when that takes longer than `limit`.
bool pump_until(gpu::DeviceThread& device_thread, const std::function<bool()>& done, std::string_view what,
                std::chrono::milliseconds limit = kPumpLimit);

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Accept errors that a test provoked on purpose.
    void expect_provoked_errors(std::uint64_t count) { errors_before_ += count; }

    gpu::Gpu* gpu_ = nullptr;

private:
    std::uint64_t errors_before_ = 0;
    std::unique_ptr<PumpWatchdog> watchdog_;
};

RasterImage make_image(std::uint32_t width, std::uint32_t height,
                       const std::function<Rgba(std::uint32_t x, std::uint32_t y)>& pixel);
Rgba pixel_at(const RasterImage& image, std::uint32_t x, std::uint32_t y);

// A uniform buffer holding `bytes`, and a bind group binding all of it at binding 0 of
// `layout`.
gpu::Buffer make_uniform_buffer(const gpu::Gpu& gpu, const void* bytes, std::size_t size);
gpu::BindGroup make_uniform_group(const gpu::Gpu& gpu, const gpu::BindGroupLayout& layout, const gpu::Buffer& buffer,
                                  std::size_t size);

// Clears an offscreen RGBA8 target of the given size to `clear`, makes the draws
// (submit_quad_pass) and reads the target back.
RasterImage render(const gpu::Gpu& gpu, const ClockPipelines& pipelines, std::uint32_t width, std::uint32_t height,
                   WGPUColor clear, const std::vector<Draw>& draws);

// The colour pipelines of the tests draw into this format.
inline constexpr WGPUTextureFormat kTargetFormat = WGPUTextureFormat_RGBA8Unorm;

// Shared between the tests of one program: made once.
const ClockPipelines& shared_pipelines();

}  // namespace quarvelin::gpu_test
