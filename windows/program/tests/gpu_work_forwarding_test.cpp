// The forwarding of workers' GPU work to the event loop, over a device thread of an OpenGL ES
// device (which forwards) owned by the test's thread; no device is made.
#include "quarvelin/program/gpu_work_forwarding.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace quarvelin {
namespace {

using namespace std::chrono_literals;

// Waits until `done` holds; gives up after a generous limit that only keeps a broken build
// from hanging.
bool eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 5min;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class GpuWorkForwardingTest : public ::testing::Test {
protected:
    std::atomic<int> wakes{0};
    std::shared_ptr<GpuWorkForwarding> forwarding = std::make_shared<GpuWorkForwarding>([this] { ++wakes; });
    std::shared_ptr<gpu::DeviceThread> device_thread = gpu::DeviceThread::create(WGPUBackendType_OpenGLES);
};

TEST_F(GpuWorkForwardingTest, AWorkersRoundTripWakesTheLoopWhichRunsTheWork) {
    GpuWorkForwarding::attach(forwarding, device_thread);
    bool ran_here = false;
    const auto loop_thread = std::this_thread::get_id();
    std::atomic<bool> answered{false};
    std::thread worker(
        [&] { answered = device_thread->run([&] { ran_here = std::this_thread::get_id() == loop_thread; }); });
    ASSERT_TRUE(eventually([&] { return wakes.load() == 1; }));
    EXPECT_EQ(forwarding->pump(), 1u);
    worker.join();
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(ran_here);
}

TEST_F(GpuWorkForwardingTest, OneWakeUpIsOnItsWayAtATime) {
    GpuWorkForwarding::attach(forwarding, device_thread);
    int ran = 0;
    std::thread([&] {
        for (int i = 0; i < 3; ++i) device_thread->post([&] { ++ran; });
    }).join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(forwarding->pump(), 3u);
    EXPECT_EQ(ran, 3);
    // Work handed over after the pump asks for a wake-up of its own.
    std::thread([&] { device_thread->post([&] { ++ran; }); }).join();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(forwarding->pump(), 1u);
    EXPECT_EQ(ran, 4);
}

TEST_F(GpuWorkForwardingTest, WorkThatWaitsAlreadyWakesTheLoopWhenTheDeviceIsAttached) {
    std::thread([&] { device_thread->post([] {}); }).join();
    EXPECT_EQ(wakes.load(), 0);
    GpuWorkForwarding::attach(forwarding, device_thread);
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(forwarding->pump(), 1u);
}

TEST_F(GpuWorkForwardingTest, AnEarlierDeviceNoLongerWakesTheLoop) {
    GpuWorkForwarding::attach(forwarding, device_thread);
    auto later = gpu::DeviceThread::create(WGPUBackendType_OpenGLES);
    GpuWorkForwarding::attach(forwarding, later);
    std::thread([&] { device_thread->post([] {}); }).join();
    EXPECT_EQ(wakes.load(), 0);
    // The loop pumps the device attached last.
    EXPECT_EQ(forwarding->pump(), 0u);
    EXPECT_EQ(device_thread->waiting(), 1u);
    std::thread([&] { later->post([] {}); }).join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(forwarding->pump(), 1u);
}

TEST_F(GpuWorkForwardingTest, WithoutADeviceNothingRuns) { EXPECT_EQ(forwarding->pump(), 0u); }

}  // namespace
}  // namespace quarvelin
