#include "quarvelin/renderer/gpu/device_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gpu_fixture.hpp"

namespace quarvelin::gpu_test {
namespace {

// Stand-ins: the forwarding never looks inside a device.
WGPUDevice fake_device(std::uintptr_t n) { return reinterpret_cast<WGPUDevice>(n); }

TEST(DeviceThreadTest, OnlyThreadBoundBackendsForward) {
    const struct {
        WGPUBackendType backend;
        bool forwards;
    } cases[] = {{WGPUBackendType_OpenGLES, true},
                 {WGPUBackendType_OpenGL, true},
                 {WGPUBackendType_Vulkan, false},
                 {WGPUBackendType_D3D12, false}};
    std::uintptr_t n = 0x1000;
    for (const auto& c : cases) {
        const WGPUDevice device = fake_device(n += 16);
        gpu::bind_device_to_this_thread(device, c.backend);
        EXPECT_EQ(gpu::forwards_gpu_work(device), c.forwards) << gpu::backend_name(c.backend);
        gpu::release_device_thread(device);
        EXPECT_FALSE(gpu::forwards_gpu_work(device));
    }
}

TEST(DeviceThreadTest, WorkOfOtherThreadsRunsOnTheDeviceThreadInOrder) {
    const WGPUDevice device = fake_device(0x2000);
    gpu::bind_device_to_this_thread(device, WGPUBackendType_OpenGLES);
    const auto owner = std::this_thread::get_id();

    // On its own thread the work runs at once.
    bool ran_here = false;
    EXPECT_TRUE(gpu::run_on_device_thread(device, [&] { ran_here = true; }));
    EXPECT_TRUE(ran_here);

    std::vector<int> order;
    std::atomic<bool> all_on_owner{true};
    std::atomic<int> returned{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            const bool ran = gpu::run_on_device_thread(device, [&, w] {
                if (std::this_thread::get_id() != owner) all_on_owner = false;
                order.push_back(w);
            });
            if (ran) returned.fetch_add(1);
        });
    }
    std::size_t ran = 0;
    while (ran < 3) ran += gpu::run_forwarded_gpu_work(device);
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(returned.load(), 3);
    EXPECT_TRUE(all_on_owner.load());
    EXPECT_EQ(order.size(), 3u);
    gpu::release_device_thread(device);
}

TEST(DeviceThreadTest, WorkStillWaitingWhenTheDeviceGoesIsNotRun) {
    const WGPUDevice device = fake_device(0x3000);
    gpu::bind_device_to_this_thread(device, WGPUBackendType_OpenGLES);
    std::atomic<bool> work_ran{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = gpu::run_on_device_thread(device, [&] { work_ran = true; }) ? 1 : 0; });
    while (gpu::waiting_gpu_work(device) == 0) std::this_thread::yield();
    // Pumping from another thread than the device's runs nothing.
    std::thread stranger([&] { EXPECT_EQ(gpu::run_forwarded_gpu_work(device), 0u); });
    stranger.join();
    EXPECT_EQ(gpu::waiting_gpu_work(device), 1u);
    gpu::release_device_thread(device);
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(work_ran.load());
}

TEST(DeviceThreadTest, PostedWorkWaitsForTheDeviceThreadWithoutBlocking) {
    const WGPUDevice device = fake_device(0x4000);
    gpu::bind_device_to_this_thread(device, WGPUBackendType_OpenGLES);
    int runs = 0;
    std::thread([&] { gpu::post_to_device_thread(device, [&] { ++runs; }); }).join();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(gpu::waiting_gpu_work(device), 1u);
    EXPECT_EQ(gpu::run_forwarded_gpu_work(device), 1u);
    EXPECT_EQ(runs, 1);
    // On the device's thread, and once the device is gone, posted work runs at once.
    gpu::post_to_device_thread(device, [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    gpu::release_device_thread(device);
    std::thread([&] { gpu::post_to_device_thread(device, [&] { ++runs; }); }).join();
    EXPECT_EQ(runs, 3);
}

TEST(DeviceThreadTest, ReleasingTheDeviceLetsGoOfPostedWorkHereAndRefusesLaterWork) {
    const WGPUDevice device = fake_device(0x5000);
    gpu::bind_device_to_this_thread(device, WGPUBackendType_OpenGLES);
    const auto owner = std::this_thread::get_id();
    std::atomic<bool> ran{false};
    std::thread::id dropped_on;
    {
        // What the posted work holds records the thread that lets go of it.
        std::shared_ptr<int> held(new int(0), [&](int* p) {
            dropped_on = std::this_thread::get_id();
            delete p;
        });
        std::thread([&, held = std::move(held)]() mutable {
            gpu::post_to_device_thread(device, [&, held] { ran = true; });
        }).join();
    }
    EXPECT_EQ(gpu::waiting_gpu_work(device), 1u);
    gpu::release_device_thread(device);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(dropped_on, owner);
    EXPECT_EQ(gpu::waiting_gpu_work(device), 0u);
    EXPECT_FALSE(gpu::forwards_gpu_work(device));

    // Later work of other threads is refused, not run there; releasing again changes nothing.
    bool answer = true;
    std::thread([&] { answer = gpu::run_on_device_thread(device, [&] { ran = true; }); }).join();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(ran.load());
    gpu::release_device_thread(device);

    // A device of a backend without affinity made at the same address forwards nothing.
    gpu::bind_device_to_this_thread(device, WGPUBackendType_Vulkan);
    std::thread([&] { answer = gpu::run_on_device_thread(device, [&] { ran = true; }); }).join();
    EXPECT_TRUE(answer);
    EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace quarvelin::gpu_test
