// GPU set-up over the WebGPU layer: instance, adapter choice, device and queue, the blocking
// wait for asynchronous requests, and the counters of uncaptured GPU errors.
//
// Adapters: the core feature level is asked for first, then the compatibility level; at each
// level the default backend, then Vulkan, then OpenGL ES (QUARVELIN_GPU_BACKEND=vulkan or gles
// asks for that backend only). Dawn's Null backend (which draws nothing) and desktop OpenGL
// (which draws nothing into X11 windows) are never taken. Dawn's own messages go to the
// logger (warnings at warn level, errors at error level, the rest at debug level).
// The device is asked for with the implicit-device-synchronization feature (worker threads
// create and upload textures while the event-loop thread draws) and a 2D texture limit of
// min(8192, the adapter's limit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::gpu {

// The largest 2D texture side the device is asked for (the adapter's limit when lower).
inline constexpr std::uint32_t kMaxTextureDimension2D = 8192;

// The environment variable that picks one backend: "vulkan" or "gles".
inline constexpr const char* kBackendVariable = "QUARVELIN_GPU_BACKEND";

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

// The requests (feature level, backend) of an adapter walk that gave nothing usable, and why.
// A later walk on the same instance that is given them skips those requests: a surface only
// narrows what is offered.
struct AdapterRefusals {
    std::vector<std::pair<WGPUFeatureLevel, WGPUBackendType>> attempts;
    std::string text;
    bool refused(WGPUFeatureLevel level, WGPUBackendType backend) const;
};

// Chooses an adapter as described above, able to present to `compatible_surface` when one
// is given. The error lists why each request was refused. With `refusals`, the requests it
// holds are skipped and the new refusals are added to it.
Result<ChosenAdapter> request_adapter(const Instance& instance, WGPUSurface compatible_surface = nullptr,
                                      AdapterRefusals* refusals = nullptr);

// The backends a walk asks for at each level, in order, for the value of QUARVELIN_GPU_BACKEND
// (null or empty: the usual order). Fails with a sentence for any other value.
Result<std::vector<WGPUBackendType>> backends_to_try(const char* choice);

// Whether the adapter can present to the surface: the surface offers it at least one format,
// present mode and alpha mode.
bool can_present(const Adapter& adapter, WGPUSurface surface);

// A message of Dawn's as it is logged: its level, and its lines trimmed and joined by spaces.
struct DawnMessage {
    log::Level level = log::Level::Debug;
    std::string text;
};
DawnMessage dawn_message(WGPULoggingType type, std::string_view message);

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
