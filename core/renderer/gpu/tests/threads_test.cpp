/*
 * Checks that GPU work spread over threads stays correct: workers upload textures while the main
 * thread keeps drawing, and objects whose last reference ends on a worker leave one release
 * waiting for the device thread when it forwards work. That thread's next pump runs the release.
 * One test lets go of a whole Gpu while such a release waits, then checks that nothing stays
 * waiting and that a later worker upload is refused. The last test pumps only when the device
 * thread's waker fires.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gpu_fixture.hpp"

namespace quarvelin::gpu_test {
namespace {

using ThreadsTest = GpuTest;

// Red tells the worker, and green and blue tell the index, so each pair here gets its own opaque
// colour. Worker 2, texture 5 gives (120, 25, 150, 255), and worker 3, index 11 gives (170, 55,
// 90, 255), still within a byte.
Rgba worker_colour(int worker, int index) {
    return {static_cast<std::uint8_t>(20 + 50 * worker), static_cast<std::uint8_t>(5 * index),
            static_cast<std::uint8_t>(200 - 10 * index), 255};
}

// One release waits for the device's thread where work is forwarded (none elsewhere), and
// that thread's next pump runs it.
void expect_release_waits_for_the_device_thread(gpu::DeviceThread& device_thread) {
    const std::size_t expected = device_thread.forwards() ? 1 : 0;
    EXPECT_EQ(device_thread.waiting(), expected);
    // The pump's return is compared with the same count, so it must report how many waiting
    // releases it ran.
    EXPECT_EQ(device_thread.pump(), expected);
}

TEST_F(ThreadsTest, WorkersUploadTexturesWhileTheMainThreadDraws) {
    constexpr int kWorkers = 4;
    constexpr int kTexturesPerWorker = 12;
    const ClockPipelines& pipelines = shared_pipelines();
    const RasterImage drawn = make_image(32, 32, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 90, 255};
    });
    // Uploaded before any worker starts, so each frame drawn in the loop below must equal the
    // source image itself.
    const GpuTexture main_texture = upload_texture(*gpu_, drawn, "Layer");

    // Each worker appends only to its own inner vector, so no lock is needed; the main thread
    // reads them only after joining.
    std::vector<std::vector<GpuTexture>> uploaded(kWorkers);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            // Each worker holds its own references to the device, queue and forwarding, as
            // the preparation workers do.
            const gpu::Device device = gpu_->device.share();
            const gpu::Queue queue = gpu_->queue.share();
            const std::shared_ptr<gpu::DeviceThread> device_thread = gpu_->device_thread;
            for (int i = 0; i < kTexturesPerWorker; ++i) {
                const Rgba colour = worker_colour(w, i);
                // Widths grow with the index (48 to 59), so every upload differs, and the single
                // colour makes any sampled pixel equal to it.
                const RasterImage image = make_image(48 + i, 40, [&](std::uint32_t, std::uint32_t) { return colour; });
                uploaded[w].push_back(upload_texture(device, queue, device_thread, image, "Layer"));
            }
            finished.fetch_add(1);
        });
    }
    int frames = 0;
    // Keeps drawing while any worker still uploads, and draws at least three frames even if all
    // workers finish first, so drawing and uploads overlap.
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
            // Drawn into a 4 x 4 target and read at the middle pixel (2, 2); with a single-colour
            // texture, filtering cannot change it.
            const RasterImage back = render(*gpu_, pipelines, 4, 4, {0, 0, 0, 0},
                                            {{pipelines.static_pipeline.get(), {uploaded[w][i].bind_group.get()}, {}}});
            ASSERT_EQ(back.width, 4u);
            EXPECT_EQ(pixel_at(back, 2, 2), worker_colour(w, i)) << "worker " << w << ", texture " << i;
        }
    }
}

TEST_F(ThreadsTest, ATextureDroppedOnAWorkerIsReleasedOnTheDeviceThread) {
    const RasterImage image = make_image(8, 8, [](std::uint32_t, std::uint32_t) { return Rgba{1, 2, 3, 4}; });
    GpuTexture texture = upload_texture(*gpu_, image, "Layer");
    // Moving the capture into a local ends the texture inside the worker's body; the join makes
    // sure it is dropped before the waiting count is read.
    std::thread([moved = std::move(texture)]() mutable { GpuTexture dropped = std::move(moved); }).join();
    expect_release_waits_for_the_device_thread(*gpu_->device_thread);
}

TEST_F(ThreadsTest, OtherObjectsDroppedOnAWorkerAreReleasedOnTheDeviceThread) {
    const std::uint32_t bytes[4] = {1, 2, 3, 4};
    gpu::Buffer buffer = make_uniform_buffer(*gpu_, bytes, sizeof bytes);
    gpu::BindGroup group = make_uniform_group(*gpu_, shared_pipelines().transform_layout, buffer, sizeof bytes);
    const std::shared_ptr<gpu::DeviceThread> device_thread = gpu_->device_thread;
    // Capturing by reference holds because the thread is joined at once. Both objects go in one
    // call, so the helper below expects a single waiting release.
    std::thread([&] { device_thread->release(std::move(group), std::move(buffer)); }).join();
    EXPECT_FALSE(buffer || group);
    expect_release_waits_for_the_device_thread(*device_thread);
}

// A device let go of while a worker's release still waits: nothing stays waiting, and work
// handed over later is refused instead of running on the worker's thread.
TEST_F(ThreadsTest, LettingGoOfTheDeviceReleasesWhatWaitsAndRefusesLaterWork) {
    // A second Gpu made from the fixture's instance and adapter, so it can be destroyed here
    // without touching the shared one.
    auto made =
        gpu::create_gpu(gpu_->instance.share(), gpu::ChosenAdapter{gpu_->adapter.share(), gpu_->adapter_description});
    ASSERT_TRUE(made) << made.error();
    auto own = std::make_unique<gpu::Gpu>(std::move(*made));
    // The device thread, device and queue are held past own.reset(), so the worker upload below
    // still has them.
    const std::shared_ptr<gpu::DeviceThread> device_thread = own->device_thread;
    const bool forwards = device_thread->forwards();
    const gpu::Device worker_device = own->device.share();
    const gpu::Queue worker_queue = own->queue.share();

    const RasterImage image = make_image(4, 4, [](std::uint32_t, std::uint32_t) { return Rgba{9, 8, 7, 255}; });
    GpuTexture texture = upload_texture(*own, image, "Layer");
    std::thread([moved = std::move(texture)]() mutable { GpuTexture dropped = std::move(moved); }).join();
    EXPECT_EQ(device_thread->waiting(), forwards ? 1u : 0u);

    own.reset();  // nobody pumps any more
    EXPECT_EQ(device_thread->waiting(), 0u);
    EXPECT_FALSE(device_thread->forwards());
    // Refused at once rather than waiting for a pump that never comes.
    GpuTexture late;
    // When work had been forwarded, the refused upload yields an empty texture with no device
    // thread; otherwise it runs on the worker as before.
    std::thread([&] { late = upload_texture(worker_device, worker_queue, device_thread, image, "Layer"); }).join();
    EXPECT_EQ(static_cast<bool>(late.texture), !forwards);
    EXPECT_EQ(static_cast<bool>(late.device_thread()), !forwards);
}

TEST_F(ThreadsTest, PipelinesLetGoOfLastOnAWorkerAreReleasedOnTheDeviceThread) {
    // Held by a shared pointer so the last reference can be moved into the worker and let go of
    // there.
    auto set = std::make_shared<const ClockPipelines>(create_clock_pipelines(*gpu_, kTargetFormat));
    ASSERT_TRUE(set->static_pipeline && set->fade.sampler && set->transform_layout);
    std::thread([held = std::move(set)]() mutable { held.reset(); }).join();
    expect_release_waits_for_the_device_thread(*gpu_->device_thread);
}

// The event loop's way: the waker wakes the device's thread, which pumps; the workers'
// uploads come out right and nothing waits once they are done.
TEST_F(ThreadsTest, WorkersUploadWhileTheDeviceThreadPumpsWhenWoken) {
    constexpr int kWorkers = 3;
    constexpr int kTexturesPerWorker = 6;
    const std::shared_ptr<gpu::DeviceThread> device_thread = gpu_->device_thread;
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    // The count changes under the mutex and the notify comes after unlocking. The lambda refers to
    // locals, hence the waker is cleared at the end.
    device_thread->set_waker([&] {
        {
            std::lock_guard lock(mutex);
            ++wakes;
        }
        woken.notify_one();
    });

    std::vector<std::vector<GpuTexture>> uploaded(kWorkers);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w, device = gpu_->device.share(), queue = gpu_->queue.share()] {
            for (int i = 0; i < kTexturesPerWorker; ++i) {
                const Rgba colour = worker_colour(w, i);
                const RasterImage image = make_image(20 + i, 9, [&](std::uint32_t, std::uint32_t) { return colour; });
                uploaded[w].push_back(upload_texture(device, queue, device_thread, image, "Layer"));
            }
            {
                // Incremented under the mutex, so the main thread cannot check its wait predicate,
                // miss this change and then sleep through the notify.
                std::lock_guard lock(mutex);
                finished.fetch_add(1);
            }
            woken.notify_one();
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + kPumpLimit;
    while (finished.load() < kWorkers) {
        {
            std::unique_lock lock(mutex);
            woken.wait_until(lock, deadline, [&] { return wakes > 0 || finished.load() == kWorkers; });
            // Cleared before pumping, so a wake that arrives during the pump starts another round.
            wakes = 0;
        }
        // Pumped with the mutex unlocked, so a worker calling the waker meanwhile does not block
        // on it.
        device_thread->pump();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "time-out: the workers never finished";
    }
    for (auto& worker : workers) worker.join();
    // Removes the waker before the mutex, condition variable and counter it refers to go out of
    // scope.
    device_thread->set_waker({});
    EXPECT_EQ(device_thread->waiting(), 0u);

    const ClockPipelines& pipelines = shared_pipelines();
    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(uploaded[w].size(), static_cast<std::size_t>(kTexturesPerWorker));
        for (int i = 0; i < kTexturesPerWorker; ++i) {
            EXPECT_EQ(uploaded[w][i].width(), static_cast<std::uint32_t>(20 + i));
            const RasterImage back = render(*gpu_, pipelines, 4, 4, {0, 0, 0, 0},
                                            {{pipelines.static_pipeline.get(), {uploaded[w][i].bind_group.get()}, {}}});
            ASSERT_EQ(back.width, 4u);
            EXPECT_EQ(pixel_at(back, 2, 2), worker_colour(w, i)) << "worker " << w << ", texture " << i;
        }
    }
}

}  // namespace
}  // namespace quarvelin::gpu_test
