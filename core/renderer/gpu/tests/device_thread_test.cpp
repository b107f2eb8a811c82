#include "quarvelin/renderer/gpu/device_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gpu_fixture.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin::gpu_test {
namespace {

using gpu::DeviceThread;

// The forwarding never looks at a device: these tests make it for a backend as the set-up
// would, on the test's thread.
std::shared_ptr<DeviceThread> forwarding() { return DeviceThread::create(WGPUBackendType_OpenGLES); }

TEST(DeviceThreadTest, OnlyThreadBoundBackendsForward) {
    const struct {
        WGPUBackendType backend;
        bool forwards;
    } cases[] = {{WGPUBackendType_OpenGLES, true},
                 {WGPUBackendType_OpenGL, true},
                 {WGPUBackendType_Vulkan, false},
                 {WGPUBackendType_D3D12, false}};
    for (const auto& c : cases) {
        const auto thread = DeviceThread::create(c.backend);
        EXPECT_EQ(thread->forwards(), c.forwards) << gpu::backend_name(c.backend);
        thread->close();
        EXPECT_FALSE(thread->forwards());
    }
}

TEST(DeviceThreadTest, WorkOfOtherThreadsRunsOnTheDeviceThreadInOrder) {
    const auto thread = forwarding();
    const auto owner = std::this_thread::get_id();

    // On its own thread the work runs at once.
    bool ran_here = false;
    EXPECT_TRUE(thread->run([&] { ran_here = true; }));
    EXPECT_TRUE(ran_here);

    // Handed over one after the other: each worker starts once the work of the one before it
    // waits, some waiting for it to run and some only posting it.
    std::vector<int> order;
    std::atomic<bool> all_on_owner{true};
    std::atomic<int> returned{0};
    std::vector<std::thread> workers;
    constexpr int kWorkers = 6;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            auto work = [&, w] {
                if (std::this_thread::get_id() != owner) all_on_owner = false;
                order.push_back(w);
            };
            if (w % 2 == 0) {
                if (thread->run(work)) returned.fetch_add(1);
            } else {
                thread->post(work);
            }
        });
        while (thread->waiting() < static_cast<std::size_t>(w + 1)) std::this_thread::yield();
    }
    EXPECT_TRUE(order.empty()) << "nothing runs before the device's thread pumps";
    std::size_t ran = 0;
    while (ran < kWorkers) ran += thread->pump();
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(returned.load(), kWorkers / 2);
    EXPECT_TRUE(all_on_owner.load());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "in the order handed over";
    thread->close();
}

TEST(DeviceThreadTest, WorkStillWaitingWhenTheDeviceGoesIsNotRun) {
    const auto thread = forwarding();
    std::atomic<bool> work_ran{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = thread->run([&] { work_ran = true; }) ? 1 : 0; });
    while (thread->waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(thread->waiting(), 1u);
    thread->close();
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(work_ran.load());
}

TEST(DeviceThreadTest, PumpingFromAnotherThreadIsAnErrorAndRunsNothing) {
    const auto thread = forwarding();
    std::atomic<bool> work_ran{false};
    std::thread worker([&] { thread->run([&] { work_ran = true; }); });
    while (thread->waiting() == 0) std::this_thread::yield();
    {
        const testing::LogCapture log("error");
        std::size_t ran = 99;
        std::thread stranger([&] { ran = thread->pump(); });
        stranger.join();
        EXPECT_EQ(ran, 0u);
        EXPECT_FALSE(work_ran.load());
        EXPECT_EQ(thread->waiting(), 1u);
        const std::string text = log.text();
        EXPECT_NE(text.find("ERROR quarvelin_core::renderer::gpu] Forwarded GPU work pumped from a thread other than "
                            "the device's: nothing ran"),
                  std::string::npos)
            << text;
    }
    EXPECT_EQ(thread->pump(), 1u);
    worker.join();
    EXPECT_TRUE(work_ran.load());
}

TEST(DeviceThreadTest, PostedWorkWaitsForTheDeviceThreadWithoutBlocking) {
    const auto thread = forwarding();
    int runs = 0;
    std::thread([&] { thread->post([&] { ++runs; }); }).join();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(thread->waiting(), 1u);
    EXPECT_EQ(thread->pump(), 1u);
    EXPECT_EQ(runs, 1);
    // On the device's thread, and once the device is gone, posted work runs at once.
    thread->post([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    thread->close();
    std::thread([&] { thread->post([&] { ++runs; }); }).join();
    EXPECT_EQ(runs, 3);
}

TEST(DeviceThreadTest, TheWakerIsCalledOnTheHandingThreadWheneverWorkWaits) {
    const auto thread = forwarding();
    std::vector<std::thread::id> woken_on;  // written by one thread at a time, read after joins
    std::size_t waiting_when_woken = 0;
    thread->set_waker([&] {
        woken_on.push_back(std::this_thread::get_id());
        waiting_when_woken = thread->waiting();  // no lock of the forwarding is held here
    });

    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        thread->post([] {});
    }).join();
    ASSERT_EQ(woken_on.size(), 1u);
    EXPECT_EQ(woken_on[0], poster);
    EXPECT_EQ(waiting_when_woken, 1u);
    EXPECT_EQ(thread->pump(), 1u);

    // A waiting run wakes it too; work that runs at once does not.
    std::atomic<bool> ran{false};
    std::thread waiter([&] { thread->run([&] { ran = true; }); });
    while (thread->waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(thread->pump(), 1u);
    waiter.join();
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(woken_on.size(), 2u);
    thread->post([] {});
    EXPECT_TRUE(thread->run([] {}));
    EXPECT_EQ(woken_on.size(), 2u);

    // Removed, it is not called; a closed forwarding wakes nobody.
    thread->set_waker({});
    std::thread([&] { thread->post([] {}); }).join();
    EXPECT_EQ(thread->pump(), 1u);
    EXPECT_EQ(woken_on.size(), 2u);
    thread->set_waker([&] { woken_on.push_back(std::this_thread::get_id()); });
    thread->close();
    std::thread([&] { thread->run([] {}); }).join();
    EXPECT_EQ(woken_on.size(), 2u);

    // A backend without affinity never waits, so never wakes.
    const auto direct = DeviceThread::create(WGPUBackendType_Vulkan);
    int direct_wakes = 0;
    direct->set_waker([&] { ++direct_wakes; });
    std::thread([&] { direct->post([] {}); }).join();
    EXPECT_EQ(direct_wakes, 0);
}

TEST(DeviceThreadTest, AnExceptionOfForwardedWorkComesOutWhereItWasHandedOver) {
    const auto thread = forwarding();
    std::string caught;
    std::thread worker([&] {
        try {
            thread->run([] { throw std::runtime_error("no texture"); });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    while (thread->waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(thread->pump(), 1u);
    worker.join();
    EXPECT_EQ(caught, "no texture");

    // Posted work has nobody waiting: its exception is logged, and the pump goes on.
    const testing::LogCapture log("error");
    std::thread([&] { thread->post([] { throw std::runtime_error("lost"); }); }).join();
    bool after = false;
    std::thread([&] { thread->post([&] { after = true; }); }).join();
    EXPECT_EQ(thread->pump(), 2u);
    EXPECT_TRUE(after);
    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR quarvelin_core::renderer::gpu] Forwarded GPU work failed: lost"), std::string::npos)
        << text;
}

TEST(DeviceThreadTest, ReleasingTheDeviceLetsGoOfPostedWorkHereAndRefusesLaterWork) {
    const auto thread = forwarding();
    const auto owner = std::this_thread::get_id();
    std::atomic<bool> ran{false};
    std::thread::id dropped_on;
    {
        // What the posted work holds records the thread that lets go of it.
        std::shared_ptr<int> held(new int(0), [&](int* p) {
            dropped_on = std::this_thread::get_id();
            delete p;
        });
        std::thread([&, held = std::move(held)]() mutable { thread->post([&, held] { ran = true; }); }).join();
    }
    EXPECT_EQ(thread->waiting(), 1u);
    thread->close();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(dropped_on, owner);
    EXPECT_EQ(thread->waiting(), 0u);
    EXPECT_FALSE(thread->forwards());

    // Later work of other threads is refused, not run there; closing again changes nothing.
    bool answer = true;
    std::thread([&] { answer = thread->run([&] { ran = true; }); }).join();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(ran.load());
    thread->close();

    // The forwarding of a backend without affinity runs work of other threads at once.
    const auto direct = DeviceThread::create(WGPUBackendType_Vulkan);
    std::thread([&] { answer = direct->run([&] { ran = true; }); }).join();
    EXPECT_TRUE(answer);
    EXPECT_TRUE(ran.load());
}

TEST(DeviceThreadTest, LongestWaitIsTheAgeOfTheOldestWaitingWork) {
    const auto thread = forwarding();
    EXPECT_EQ(thread->longest_wait().count(), 0);
    std::thread([&] { thread->post([] {}); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(thread->longest_wait(), std::chrono::milliseconds(2));
    EXPECT_EQ(thread->pump(), 1u);
    EXPECT_EQ(thread->longest_wait().count(), 0);
}

// Objects whose release records the thread it happens on; empty once moved from.
struct Recorded {
    std::shared_ptr<int> object;
};

Recorded recorded(std::vector<std::thread::id>& released_on, std::mutex& mutex) {
    return {std::shared_ptr<int>(new int(0), [&](int* p) {
        std::lock_guard lock(mutex);
        released_on.push_back(std::this_thread::get_id());
        delete p;
    })};
}

TEST(DeviceBoundTest, ReleasesOnTheDeviceThreadWhenDroppedOrAssignedOverAnywhere) {
    const auto thread = forwarding();
    const auto owner = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::thread::id> released_on;

    gpu::DeviceBound<Recorded> first(thread, recorded(released_on, mutex));
    gpu::DeviceBound<Recorded> second(thread, recorded(released_on, mutex));
    EXPECT_TRUE(first.object);
    EXPECT_EQ(first.device_thread(), thread);
    std::thread([&] {
        // Moved: the source holds nothing and releases nothing.
        gpu::DeviceBound<Recorded> moved = std::move(first);
        EXPECT_FALSE(first.object);
        EXPECT_EQ(first.device_thread(), nullptr);
        // Assigned over: the old objects go to the device's thread, then the moved ones.
        moved = std::move(second);
    }).join();
    EXPECT_TRUE(released_on.empty());
    EXPECT_EQ(thread->waiting(), 2u);
    EXPECT_EQ(thread->pump(), 2u);
    ASSERT_EQ(released_on.size(), 2u);
    EXPECT_EQ(released_on[0], owner);
    EXPECT_EQ(released_on[1], owner);

    // On the device's thread it lets go at once; reset leaves it empty.
    gpu::DeviceBound<Recorded> here(thread, recorded(released_on, mutex));
    here.reset();
    EXPECT_FALSE(here.object);
    EXPECT_EQ(released_on.size(), 3u);
    { gpu::DeviceBound<Recorded> empty; }
    EXPECT_EQ(released_on.size(), 3u);
}

// A test that joins a worker without pumping ends with a time-out message, not a hang.
TEST(PumpWatchdogDeathTest, AWorkerJoinedWithoutPumpingEndsTheTestWithATimeOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto thread = forwarding();
            const PumpWatchdog watchdog(thread, std::chrono::milliseconds(100), "JoinWithoutPump");
            std::thread worker([&] { thread->run([] {}); });
            worker.join();
        },
        ::testing::ExitedWithCode(1),
        "JoinWithoutPump: time-out: forwarded GPU work waited [0-9]+ ms for the device's thread without a pump");
}

}  // namespace
}  // namespace quarvelin::gpu_test
