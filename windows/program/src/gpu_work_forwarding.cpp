#include "quarvelin/program/gpu_work_forwarding.hpp"

#include <utility>

namespace quarvelin {

GpuWorkForwarding::GpuWorkForwarding(std::function<void()> wake_loop) : wake_loop_(std::move(wake_loop)) {}

void GpuWorkForwarding::attach(const std::shared_ptr<GpuWorkForwarding>& forwarding,
                               const std::shared_ptr<gpu::DeviceThread>& device_thread) {
    if (auto earlier = forwarding->device_thread_.lock(); earlier && earlier != device_thread) earlier->set_waker({});
    forwarding->device_thread_ = device_thread;
    if (!device_thread) return;
    // The waker keeps the forwarding alive: a worker may hand work over until the process
    // ends, after the loop and the renderer are gone.
    device_thread->set_waker([forwarding] { forwarding->wake(); });
    if (device_thread->waiting() > 0) forwarding->wake();
}

void GpuWorkForwarding::wake() {
    if (wake_pending_.exchange(true)) return;
    if (wake_loop_) wake_loop_();
}

std::size_t GpuWorkForwarding::pump() {
    // Cleared before the work runs: what is handed over from here on asks for a wake-up of
    // its own, what came before runs now.
    wake_pending_.store(false);
    const std::shared_ptr<gpu::DeviceThread> device_thread = device_thread_.lock();
    return device_thread ? device_thread->pump() : 0;
}

}  // namespace quarvelin
