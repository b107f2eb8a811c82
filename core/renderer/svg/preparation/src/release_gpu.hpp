// Letting go of a worker's GPU references where the device wants them let go of.
#pragma once

#include <memory>
#include <utility>

#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"

namespace quarvelin::preparation_detail {

// Hands the references (moved in) to the device's thread, which drops them there (so a
// worker never drops the last reference to the device while the device is in use); without
// a device thread they are dropped here.
inline void release_on_device_thread(const std::shared_ptr<gpu::DeviceThread>& device_thread, gpu::Device device,
                                     gpu::Queue queue, std::shared_ptr<const ClockPipelines> pipelines) noexcept {
    if (!device && !queue && !pipelines) return;
    if (!device_thread) return;
    try {
        device_thread->release(std::move(pipelines), std::move(queue), std::move(device));
    } catch (...) {
        // Out of memory for the hand-over: what was not handed over is dropped here.
    }
}

}  // namespace quarvelin::preparation_detail
