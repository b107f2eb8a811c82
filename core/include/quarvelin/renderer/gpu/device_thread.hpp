// Thread affinity of a device. Dawn's OpenGL and OpenGL ES backends bind their context to the
// thread that made the device: GPU objects created or written on another thread come out
// silently empty. For such a device, work of other threads is handed to the device's own
// thread, which runs it at its next call of run_forwarded_gpu_work (the renderer calls it
// every frame); the handing thread waits until then. On every other backend the work runs at
// once on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

#include "quarvelin/renderer/gpu/webgpu.hpp"

namespace quarvelin::gpu {

// Runs `work` where GPU work of `device` takes effect and returns once it has run. Returns
// false, without running it, when the device went away first.
bool run_on_device_thread(WGPUDevice device, const std::function<void()>& work);

// Like run_on_device_thread, without waiting: the work runs at the device thread's next
// call of run_forwarded_gpu_work, or at once where nothing is forwarded. Work still waiting
// when the device goes is dropped unrun. For releasing objects from any thread.
void post_to_device_thread(WGPUDevice device, std::function<void()> work);

// On the device's own thread: runs the work other threads handed over so far, in order, and
// returns how many items ran. Elsewhere, or for a device without affinity: nothing, 0.
std::size_t run_forwarded_gpu_work(WGPUDevice device);

// Whether work of other threads is forwarded for this device.
bool forwards_gpu_work(WGPUDevice device);

// How many items of work wait for the device's thread.
std::size_t waiting_gpu_work(WGPUDevice device);

// Called by the set-up when a device is made on the calling thread / when it goes.
void bind_device_to_this_thread(WGPUDevice device, WGPUBackendType backend);
void release_device_thread(WGPUDevice device);

}  // namespace quarvelin::gpu
