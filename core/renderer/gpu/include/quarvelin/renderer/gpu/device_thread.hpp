// Thread affinity of a device. Dawn's OpenGL and OpenGL ES backends bind their context to the
// thread that made the device: GPU objects created or written on another thread come out
// silently empty. For such a device, work of other threads is handed to the device's own
// thread, which runs it at its next call of run_forwarded_gpu_work (the renderer calls it
// every frame); the handing thread waits until then. On every other backend the work runs at
// once on the calling thread.
//
// What this covers: GpuTexture (pipelines.hpp) uploads and releases itself this way. Any other
// GPU object that a worker makes or lets go of (uniform buffers, bind groups, ...) must do
// the same by hand: make it inside run_on_device_thread and let go of it with
// release_on_device_thread. Plain handles (handles.hpp) release on whatever thread drops
// them. A worker's own reference to the device or queue (Handle::share) may be dropped
// anywhere as long as it is not the last one; the last one belongs to the device's thread.
//
// The owner of the device calls release_device_thread on the device's thread when it lets go
// of it (gpu::Gpu does so itself); Dawn reports no loss for a device that is merely let go.
// From then on work of other threads is refused and posted work runs at once where it is
// posted.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quarvelin/renderer/gpu/webgpu.hpp"

namespace quarvelin::gpu {

// Runs `work` where GPU work of `device` takes effect and returns once it has run. Returns
// false, without running it, when the device went away first. The device's thread itself
// must never wait for a thread that may be waiting here: no join of such a worker, and no
// lock that a worker holds while it calls this (or upload_texture).
bool run_on_device_thread(WGPUDevice device, const std::function<void()>& work);

// Like run_on_device_thread, without waiting: the work runs at the device thread's next
// call of run_forwarded_gpu_work, or at once where nothing is forwarded. Work still waiting
// when the device goes is dropped unrun. For releasing objects from any thread.
void post_to_device_thread(WGPUDevice device, std::function<void()> work);

// Lets go of the given handles (moved in) where GPU work of `device` takes effect: at once
// on the device's thread or where nothing is forwarded, else at the device thread's next
// call of run_forwarded_gpu_work.
template <class... Handles>
void release_on_device_thread(WGPUDevice device, Handles&&... handles) {
    static_assert((!std::is_lvalue_reference_v<Handles> && ...), "hand the handles over with std::move");
    auto held = std::make_shared<std::tuple<Handles...>>(std::move(handles)...);
    post_to_device_thread(device, [held = std::move(held)]() mutable { held.reset(); });
}

// On the device's own thread: runs the work other threads handed over so far, in order, and
// returns how many items ran. Elsewhere, or for a device without affinity: nothing, 0.
std::size_t run_forwarded_gpu_work(WGPUDevice device);

// Whether work of other threads is forwarded for this device.
bool forwards_gpu_work(WGPUDevice device);

// How many items of work wait for the device's thread.
std::size_t waiting_gpu_work(WGPUDevice device);

// Called by the set-up when a device is made on the calling thread (a device of a backend
// without thread affinity clears what a let-go device at the same address left behind).
// release_device_thread: the device is let go or lost. Waiting run_on_device_thread calls
// return false; waiting posted work is dropped unrun, so what it holds is let go of on the
// calling thread. Safe to call more than once.
void bind_device_to_this_thread(WGPUDevice device, WGPUBackendType backend);
void release_device_thread(WGPUDevice device);

}  // namespace quarvelin::gpu
