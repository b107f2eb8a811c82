#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include "gpu_fixture.hpp"

namespace quarvelin::gpu_test {
namespace {

using ThreadsTest = GpuTest;

Rgba worker_colour(int worker, int index) {
    return {static_cast<std::uint8_t>(20 + 50 * worker), static_cast<std::uint8_t>(5 * index),
            static_cast<std::uint8_t>(200 - 10 * index), 255};
}

// One release waits for the device's thread where work is forwarded (none elsewhere), and
// that thread's next pump runs it.
void expect_release_waits_for_the_device_thread(WGPUDevice device) {
    const std::size_t expected = gpu::forwards_gpu_work(device) ? 1 : 0;
    EXPECT_EQ(gpu::waiting_gpu_work(device), expected);
    EXPECT_EQ(gpu::run_forwarded_gpu_work(device), expected);
}

TEST_F(ThreadsTest, WorkersUploadTexturesWhileTheMainThreadDraws) {
    constexpr int kWorkers = 4;
    constexpr int kTexturesPerWorker = 12;
    const ClockPipelines& pipelines = shared_pipelines();
    const RasterImage drawn = make_image(32, 32, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 90, 255};
    });
    const GpuTexture main_texture = upload_texture(gpu_->device, gpu_->queue, drawn, "Layer");

    std::vector<std::vector<GpuTexture>> uploaded(kWorkers);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            // Each worker holds its own references to the device and queue, as the
            // preparation workers do.
            const gpu::Device device = gpu_->device.share();
            const gpu::Queue queue = gpu_->queue.share();
            for (int i = 0; i < kTexturesPerWorker; ++i) {
                const Rgba colour = worker_colour(w, i);
                const RasterImage image = make_image(48 + i, 40, [&](std::uint32_t, std::uint32_t) { return colour; });
                uploaded[w].push_back(upload_texture(device, queue, image, "Layer"));
            }
            finished.fetch_add(1);
        });
    }
    int frames = 0;
    while (finished.load() < kWorkers || frames < 3) {
        const RasterImage frame = render(*gpu_, pipelines, 32, 32, {0, 0, 0, 1},
                                         {{pipelines.static_pipeline.get(), {main_texture.bind_group.get()}, {}}});
        ASSERT_EQ(frame.pixels, drawn.pixels) << "frame " << frames;
        ++frames;
    }
    for (auto& worker : workers) worker.join();

    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(uploaded[w].size(), static_cast<std::size_t>(kTexturesPerWorker));
        for (int i : {0, kTexturesPerWorker - 1}) {
            const RasterImage back = render(*gpu_, pipelines, 4, 4, {0, 0, 0, 0},
                                            {{pipelines.static_pipeline.get(), {uploaded[w][i].bind_group.get()}, {}}});
            ASSERT_EQ(back.width, 4u);
            EXPECT_EQ(pixel_at(back, 2, 2), worker_colour(w, i)) << "worker " << w << ", texture " << i;
        }
    }
}

TEST_F(ThreadsTest, ATextureDroppedOnAWorkerIsReleasedOnTheDeviceThread) {
    const RasterImage image = make_image(8, 8, [](std::uint32_t, std::uint32_t) { return Rgba{1, 2, 3, 4}; });
    GpuTexture texture = upload_texture(gpu_->device, gpu_->queue, image, "Layer");
    const WGPUDevice device = gpu_->device.get();
    std::thread([moved = std::move(texture)]() mutable { GpuTexture dropped = std::move(moved); }).join();
    expect_release_waits_for_the_device_thread(device);
}

TEST_F(ThreadsTest, OtherObjectsDroppedOnAWorkerAreReleasedOnTheDeviceThread) {
    const std::uint32_t bytes[4] = {1, 2, 3, 4};
    gpu::Buffer buffer = make_uniform_buffer(*gpu_, bytes, sizeof bytes);
    gpu::BindGroup group = make_uniform_group(*gpu_, shared_pipelines().transform_layout, buffer, sizeof bytes);
    const WGPUDevice device = gpu_->device.get();
    std::thread([&] { gpu::release_on_device_thread(device, std::move(group), std::move(buffer)); }).join();
    EXPECT_FALSE(buffer || group);
    expect_release_waits_for_the_device_thread(device);
}

// A device let go of while a worker's release still waits: nothing stays waiting, and work
// handed over later is refused instead of running on the worker's thread.
TEST_F(ThreadsTest, LettingGoOfTheDeviceReleasesWhatWaitsAndRefusesLaterWork) {
    auto device = gpu::request_device(gpu_->instance, gpu_->adapter);
    ASSERT_TRUE(device) << device.error();
    const WGPUDevice raw = device->get();
    const bool forwards = gpu::forwards_gpu_work(raw);
    auto own = std::make_unique<gpu::Gpu>();
    own->instance = gpu_->instance.share();
    own->adapter = gpu_->adapter.share();
    own->queue = gpu::device_queue(*device);
    own->device = std::move(*device);
    const gpu::Device worker_device = own->device.share();
    const gpu::Queue worker_queue = own->queue.share();

    const RasterImage image = make_image(4, 4, [](std::uint32_t, std::uint32_t) { return Rgba{9, 8, 7, 255}; });
    GpuTexture texture = upload_texture(own->device, own->queue, image, "Layer");
    std::thread([moved = std::move(texture)]() mutable { GpuTexture dropped = std::move(moved); }).join();
    EXPECT_EQ(gpu::waiting_gpu_work(raw), forwards ? 1u : 0u);

    own.reset();  // nobody pumps any more
    EXPECT_EQ(gpu::waiting_gpu_work(raw), 0u);
    EXPECT_FALSE(gpu::forwards_gpu_work(raw));
    GpuTexture late;
    std::thread([&] { late = upload_texture(worker_device, worker_queue, image, "Layer"); }).join();
    EXPECT_EQ(static_cast<bool>(late.texture), !forwards);
}

TEST_F(ThreadsTest, PipelinesLetGoOfLastOnAWorkerAreReleasedOnTheDeviceThread) {
    auto set = std::make_shared<const ClockPipelines>(create_clock_pipelines(gpu_->device, kTargetFormat));
    const WGPUDevice device = gpu_->device.get();
    std::thread([held = std::move(set)]() mutable { held.reset(); }).join();
    expect_release_waits_for_the_device_thread(device);
}

}  // namespace
}  // namespace quarvelin::gpu_test
