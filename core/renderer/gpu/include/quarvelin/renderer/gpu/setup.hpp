// GPU set-up over the WebGPU layer: instance, adapter choice, device and queue, the blocking
// wait for asynchronous requests, and the counters of uncaptured GPU errors.
//
// Adapters: the core feature level is asked for first, then the compatibility level; at each
// level the default backend, then Vulkan, then OpenGL ES. Dawn's Null backend (which draws
// nothing) and desktop OpenGL (which draws nothing into X11 windows) are never taken.
// The device is asked for with the implicit-device-synchronization feature (worker threads
// create and upload textures while the event-loop thread draws) and a 2D texture limit of
// min(8192, the adapter's limit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::gpu {

// The largest 2D texture side the device is asked for (the adapter's limit when lower).
inline constexpr std::uint32_t kMaxTextureDimension2D = 8192;

// Loads the library and makes an instance that supports blocking waits.
Result<Instance> create_instance();

struct AdapterDescription {
    std::string name;
    WGPUBackendType backend = WGPUBackendType_Undefined;
    WGPUAdapterType type = WGPUAdapterType_Unknown;
    WGPUFeatureLevel feature_level = WGPUFeatureLevel_Undefined;
};

// Names as the C interface spells its enumerators: "Vulkan", "OpenGLES", "Null", ...;
// "DiscreteGPU", "IntegratedGPU", "CPU", "Unknown".
std::string_view backend_name(WGPUBackendType backend);
std::string_view adapter_type_name(WGPUAdapterType type);

struct ChosenAdapter {
    Adapter adapter;
    AdapterDescription description;
};

// Chooses an adapter as described above, able to present to `compatible_surface` when one
// is given, and logs which one was taken. The error lists why each request was refused.
Result<ChosenAdapter> request_adapter(const Instance& instance, WGPUSurface compatible_surface = nullptr);

Queue device_queue(const Device& device);

// Blocks the calling thread until the future's callback has run.
Result<void> wait(const Instance& instance, WGPUFuture future);

// Blocks until all work submitted to the queue so far is done.
Result<void> wait_for_queue(const Instance& instance, const Queue& queue);

// Uncaptured GPU errors (validation, out of memory, internal) of every device of this
// process so far; each is also logged at error level.
std::uint64_t uncaptured_error_count();

// A surface for an X11 window (Xlib display and window id). Fails with the interface's
// refusal when no surface can be made.
Result<Surface> create_xlib_surface(const Instance& instance, void* display, std::uint64_t window);

// The instance, adapter, device and queue, and the forwarding of GPU work to the thread that
// made the device (device_thread.hpp; workers get copies of `device_thread`). Made and
// dropped on that thread: dropped, it closes the forwarding (later work of other threads is
// refused) before it lets go of the device.
struct Gpu {
    Instance instance;
    AdapterDescription adapter_description;
    Adapter adapter;
    Device device;
    Queue queue;
    std::shared_ptr<DeviceThread> device_thread;

    Gpu() = default;
    Gpu(Gpu&&) noexcept = default;
    Gpu& operator=(Gpu&& other) noexcept;
    ~Gpu();
};

// Asks the adapter for a device (with the feature and limit above; uncaptured errors are
// logged and counted; a loss is logged and closes the forwarding) and its queue, on the
// calling thread, which becomes the device's thread. The error is the GPU interface's text.
Result<Gpu> create_gpu(Instance instance, ChosenAdapter adapter);

// Instance, adapter (no surface), device and queue.
Result<Gpu> create_gpu();

}  // namespace quarvelin::gpu
