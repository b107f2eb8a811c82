// Thread affinity of a device. Dawn's OpenGL and OpenGL ES backends bind their context to the
// thread that made the device: GPU objects created or written on another thread come out
// silently empty. For such a device, work of other threads is handed to the device's own
// thread through its DeviceThread, which runs it at its next pump() (the renderer pumps every
// frame, and sooner when the waker tells it that work arrived). On every other backend the
// work runs at once on the calling thread.
//
// gpu::Gpu (setup.hpp) makes the DeviceThread with the device and holds it; workers get
// copies of that shared_ptr. What a worker makes goes through run(); what it lets go of goes
// through release(), or lives in a DeviceBound, which does that by itself (GpuTexture and
// ClockPipelines of pipelines.hpp are DeviceBound). Plain handles (handles.hpp) release on
// whatever thread drops them. A worker's own reference to the device or queue
// (Handle::share) may be dropped anywhere as long as it is not the last one; the last one
// belongs to the device's thread.
//
// When the device is let go (Gpu's destructor, on the device's thread) or lost, close() ends
// the forwarding: waiting run() calls return false, waiting posted work is dropped unrun, and
// later work of other threads is refused (run) or runs where it is posted (post).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quarvelin/renderer/gpu/webgpu.hpp"

namespace quarvelin::gpu {

// The forwarding of GPU work to the thread of one device. Every operation is safe on any
// thread; pump() does its work only on the device's thread.
class DeviceThread {
public:
    // For a device of `backend` made on the calling thread, which becomes the device's
    // thread. Only OpenGL and OpenGL ES forward work.
    static std::shared_ptr<DeviceThread> create(WGPUBackendType backend);

    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;
    ~DeviceThread();

    // Runs `work` where GPU work of the device takes effect and returns once it has run: at
    // once on the device's thread or for a backend without thread affinity, else at the
    // device thread's next pump(). Returns false, without running it, when the device went
    // away first. The device's thread itself must never wait for a thread that may be
    // waiting here: no join of such a worker without pumping, and no lock that a worker holds
    // while it calls this (or upload_texture). An exception of `work` comes out here, on the
    // calling thread.
    bool run(const std::function<void()>& work);

    // Like run, without waiting. Work still waiting when the device goes is dropped unrun,
    // which lets go of what it holds on the thread that closes; work posted after that runs
    // at once where it is posted. For releasing objects from any thread. An exception of
    // forwarded posted work is logged at error level.
    void post(std::function<void()> work);

    // Lets go of the given handles (moved in) where GPU work of the device takes effect.
    template <class... Handles>
    void release(Handles&&... handles) {
        static_assert((!std::is_lvalue_reference_v<Handles> && ...), "hand the handles over with std::move");
        auto held = std::make_shared<std::tuple<Handles...>>(std::move(handles)...);
        post([held = std::move(held)]() mutable { held.reset(); });
    }

    // On the device's thread: runs the work handed over so far (and what that work hands
    // over in turn), in order, and returns how many items ran. Called from another thread it
    // is a broken contract, in every build: an error log line, and nothing runs (0).
    std::size_t pump();

    // `waker` is called whenever work is handed over to wait for pump(), on the handing
    // thread, outside every lock of this object, so the program can wake its event loop. An
    // empty function removes it.
    void set_waker(std::function<void()> waker);

    // Whether work of other threads is forwarded (false for a backend without thread
    // affinity and once closed).
    bool forwards() const;

    // How many items of work wait for pump().
    std::size_t waiting() const;

    // How long the oldest item waiting for pump() has waited so far (zero when none waits).
    std::chrono::steady_clock::duration longest_wait() const;

    // The device is let go or lost: waiting run() calls return false; waiting posted work is
    // dropped unrun, so what it holds is let go of on the calling thread, outside the lock.
    // Safe to call more than once and from any thread (a loss may be reported on another).
    void close();

private:
    struct Task;

    DeviceThread(std::thread::id owner, bool forwards);
    // Queues the task unless closed; calls the waker when it queued.
    bool hand_over(std::shared_ptr<Task> task);

    const std::thread::id owner_;
    const bool forwards_;
    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<Task>> tasks_;
    std::shared_ptr<const std::function<void()>> waker_;
    bool closed_ = false;
};

// A GPU object, or a struct of handles, bound to the thread of the device that made it:
// DeviceBound<Objects> is an Objects (its members read as before) that also holds the
// device's DeviceThread, and lets go of its objects through DeviceThread::release when it is
// dropped, reset or assigned over. Move-only; a moved-from or default-made one holds nothing.
// Objects must be default-constructible and movable, and empty once moved from (as handles
// are). Taking the Objects out of it (slicing) takes them out of that care too.
template <class Objects>
class DeviceBound : public Objects {
public:
    DeviceBound() = default;
    DeviceBound(std::shared_ptr<DeviceThread> device_thread, Objects objects)
        : Objects(std::move(objects)), device_thread_(std::move(device_thread)) {}
    ~DeviceBound() { reset(); }

    DeviceBound(DeviceBound&& other) noexcept
        : Objects(static_cast<Objects&&>(other)), device_thread_(std::move(other.device_thread_)) {}
    DeviceBound& operator=(DeviceBound&& other) noexcept {
        if (this != &other) {
            reset();
            Objects::operator=(static_cast<Objects&&>(other));
            device_thread_ = std::move(other.device_thread_);
        }
        return *this;
    }
    DeviceBound(const DeviceBound&) = delete;
    DeviceBound& operator=(const DeviceBound&) = delete;

    // The thread its objects are released on; null when it holds nothing.
    const std::shared_ptr<DeviceThread>& device_thread() const { return device_thread_; }

    // Lets go of the objects on the device's thread; afterwards it holds nothing.
    void reset() {
        if (!device_thread_) return;
        const std::shared_ptr<DeviceThread> thread = std::move(device_thread_);
        thread->release(Objects(static_cast<Objects&&>(*this)));
        static_cast<Objects&>(*this) = Objects{};
    }

private:
    std::shared_ptr<DeviceThread> device_thread_;
};

}  // namespace quarvelin::gpu
