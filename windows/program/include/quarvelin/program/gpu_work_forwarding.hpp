// The GPU work that the renderer's worker threads hand to the event-loop thread (the
// device's thread, see DeviceThread): a worker that hands work over wakes the loop, and the
// loop's wake handler runs the work at once instead of at the next frame, so a worker's
// round trip does not wait for the next tick. Wake-ups are coalesced: at most one is on its
// way to the loop at a time.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "quarvelin/renderer/gpu/device_thread.hpp"

namespace quarvelin {

class GpuWorkForwarding {
public:
    // `wake_loop` wakes the event loop for one pass; it is called from any thread.
    explicit GpuWorkForwarding(std::function<void()> wake_loop);
    GpuWorkForwarding(const GpuWorkForwarding&) = delete;
    GpuWorkForwarding& operator=(const GpuWorkForwarding&) = delete;

    // Event-loop thread: from now on work handed to `device_thread` wakes the loop (an
    // earlier device is let go). Work that waits already wakes it at once.
    static void attach(const std::shared_ptr<GpuWorkForwarding>& forwarding,
                       const std::shared_ptr<gpu::DeviceThread>& device_thread);

    // Any thread: asks for one wake-up of the loop unless one is on its way.
    void wake();

    // Event-loop thread, from the loop's wake handler: runs the work handed over so far;
    // returns how many items ran.
    std::size_t pump();

private:
    std::function<void()> wake_loop_;
    std::atomic<bool> wake_pending_{false};
    std::weak_ptr<gpu::DeviceThread> device_thread_;  // event-loop thread only
};

}  // namespace quarvelin
