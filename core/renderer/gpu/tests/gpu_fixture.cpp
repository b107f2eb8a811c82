/*
 * Backs the GPU tests with one Gpu per program, made on first use with EGL set to the surfaceless
 * platform and never destroyed, plus pipelines made once on it. GpuTest takes that Gpu in SetUp,
 * records the uncaptured error count and starts a PumpWatchdog over its forwarding; TearDown stops
 * the watchdog and fails the test if the count moved. pump_until and render pump the forwarding on
 * the test's thread, so work handed over by worker threads runs there. Images hold four bytes per
 * pixel, row after row.
 */
#include "gpu_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include "quarvelin/renderer/gpu/buffers.hpp"

namespace quarvelin::gpu_test {

gpu::Gpu* shared_gpu() {
    // Runs once, under the thread-safe initialisation of function statics; after a failure every
    // later caller gets null too, with no second attempt.
    static gpu::Gpu* gpu = [] {
        // Overwrites any earlier value, and is set before the device is made so the OpenGL ES
        // backend starts without a display.
        setenv("EGL_PLATFORM", "surfaceless", 1);
        auto made = gpu::create_gpu();
        if (!made) {
            ADD_FAILURE() << "no headless GPU: " << made.error();
            return static_cast<gpu::Gpu*>(nullptr);
        }
        // Kept for the whole program: the device must outlive every test's objects.
        return new gpu::Gpu(std::move(*made));
    }();
    return gpu;
}

const ClockPipelines& shared_pipelines() {
    // Made on first call and never deleted, like the Gpu it draws with.
    static const ClockPipelines* pipelines = new ClockPipelines(create_clock_pipelines(*shared_gpu(), kTargetFormat));
    return *pipelines;
}

PumpWatchdog::PumpWatchdog(std::shared_ptr<gpu::DeviceThread> device_thread, std::chrono::milliseconds limit,
                           std::string what) {
    // Checks every 10 ms, or at once when stop_ is set; when the oldest waiting work is at least
    // `limit` old it prints and calls _Exit(1), which ends the process without destructors or
    // at-exit handlers, so a joined worker blocked in run cannot hold it up.
    thread_ = std::thread([this, device_thread = std::move(device_thread), limit, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop_; })) {
            const auto waited = device_thread->longest_wait();
            if (waited < limit) continue;
            std::fprintf(stderr,
                         "%s: time-out: forwarded GPU work waited %lld ms for the device's thread without a pump "
                         "(a worker joined or awaited without pumping?)\n",
                         what.c_str(),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
}

// stop_ is set under the mutex before the notify, so the wait predicate cannot miss it; the join
// then waits for the check loop to end.
PumpWatchdog::~PumpWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Sleeps 1 ms only when a pump ran nothing, so queued work is drained without pauses; the deadline
// is checked after each pump. Once done is true, one more pump runs work handed over in the
// meantime.
bool pump_until(gpu::DeviceThread& device_thread, const std::function<bool()>& done, std::string_view what,
                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (device_thread.pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << what << ": time-out after " << limit.count() << " ms of pumping";
            return false;
        }
    }
    device_thread.pump();
    return true;
}

void GpuTest::SetUp() {
    gpu_ = shared_gpu();
    ASSERT_NE(gpu_, nullptr) << "no headless GPU";
    // Baseline of the process-wide counter, so errors of earlier tests do not count against this
    // one.
    errors_before_ = gpu::uncaptured_error_count();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named "Suite.Test", so a time-out message says which test hung.
    watchdog_ = std::make_unique<PumpWatchdog>(gpu_->device_thread, kPumpLimit,
                                               std::string(test->test_suite_name()) + "." + test->name());
}

void GpuTest::TearDown() {
    // Stopped before the error check, so it cannot end the program during teardown.
    watchdog_.reset();
    EXPECT_EQ(gpu::uncaptured_error_count(), errors_before_) << "uncaptured GPU errors";
}

RasterImage make_image(std::uint32_t width, std::uint32_t height,
                       const std::function<Rgba(std::uint32_t, std::uint32_t)>& pixel) {
    RasterImage image;
    image.width = width;
    image.height = height;
    // The product is taken in size_t: e.g. 40000 × 40000 × 4 = 6.4e9 bytes would not fit in 32
    // bits.
    image.pixels.reserve(std::size_t{4} * width * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba rgba = pixel(x, y);
            image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
        }
    }
    return image;
}

Rgba pixel_at(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    // Row-major: pixel (2, 1) of a 3-pixel-wide image starts at byte (1 × 3 + 2) × 4 = 20.
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

gpu::Buffer make_uniform_buffer(const gpu::Gpu& gpu, const void* bytes, std::size_t size) {
    return gpu::create_buffer(gpu.device, "Test Uniform", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, size,
                              bytes);
}

gpu::BindGroup make_uniform_group(const gpu::Gpu& gpu, const gpu::BindGroupLayout& layout, const gpu::Buffer& buffer,
                                  std::size_t size) {
    return gpu::create_uniform_bind_group(gpu.device, "Test Uniform Group", layout, buffer, size);
}

RasterImage render(const gpu::Gpu& gpu, const ClockPipelines& pipelines, std::uint32_t width, std::uint32_t height,
                   WGPUColor clear, const std::vector<Draw>& draws) {
    // A frame is where work that other threads handed to the device's thread gets done.
    gpu.device_thread->pump();
    const gpu::Texture target = gpu::create_offscreen_target(gpu.device, width, height, kTargetFormat, "Test Target");
    const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(target.get(), nullptr));

    submit_quad_pass(gpu.device, gpu.queue, pipelines, view.get(), clear, draws);

    auto image = gpu::read_texture(gpu.instance, gpu.device, gpu.queue, target.get());
    // A failed read-back records a test failure and yields an empty image.
    if (!image) {
        ADD_FAILURE() << image.error();
        return {};
    }
    return std::move(*image);
}

}  // namespace quarvelin::gpu_test
