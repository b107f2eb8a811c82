/*
 * Brings up WebGPU: it loads the library, makes an instance that can wait on one future at a time,
 * picks an adapter by trying feature levels and backends in order, and requests a device whose
 * loss closes a DeviceThread forwarding. Each asynchronous request shares an Answer with a
 * WaitAnyOnly callback through callback_reference, then blocks in wait() until the instance
 * reports the future complete, so the callback has run before the answer is read. Uncaptured
 * errors of every device are counted in one process-wide atomic. Gpu holds the instance, adapter,
 * device, queue and forwarding, and closes its forwarding before it is destroyed or assigned over.
 */
#include "quarvelin/renderer/gpu/setup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "callback_state.hpp"
#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin::gpu {
namespace {

// Log target of every message of this file; the tests search captured logs for it.
constexpr const char* kTarget = "quarvelin_core::renderer::gpu";

// Shared by every device of the process; relaxed order is enough because only the count itself is
// read.
std::atomic<std::uint64_t> g_uncaptured_errors{0};

std::string_view feature_level_name(WGPUFeatureLevel level) {
    switch (level) {
        case WGPUFeatureLevel_Core:
            return "core";
        case WGPUFeatureLevel_Compatibility:
            return "compatibility";
        default:
            return "undefined";
    }
}

std::string_view error_type_name(WGPUErrorType type) {
    switch (type) {
        case WGPUErrorType_Validation:
            return "validation";
        case WGPUErrorType_OutOfMemory:
            return "out of memory";
        case WGPUErrorType_Internal:
            return "internal";
        default:
            return "unknown";
    }
}

// Installed on each device that request_device makes, with no userdata, so errors of all devices
// land in the one counter that GpuTest compares before and after a test.
void on_uncaptured_error(const WGPUDevice*, WGPUErrorType type, WGPUStringView message, void*, void*) {
    g_uncaptured_errors.fetch_add(1, std::memory_order_relaxed);
    QV_ERROR(kTarget, "GPU {} error: {}", error_type_name(type), to_string_view(message));
}

// The device's forwarding, as the loss callback holds it (the callback fires exactly once,
// at the latest when the instance goes, and lets go of its reference then).
struct LossTarget {
    std::weak_ptr<DeviceThread> device_thread;
};

// Takes back the reference that request_device handed out, so the forwarding is closed at most
// once; the weak pointer means a loss reported after the Gpu is gone finds nothing to close and
// keeps no forwarding alive. Destroyed and CallbackCancelled are the expected ends of a device and
// only go to debug output.
void on_device_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message, void* userdata, void*) {
    if (const auto target = take_callback_reference<LossTarget>(userdata)) {
        if (const auto thread = target->device_thread.lock()) thread->close();
    }
    if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_CallbackCancelled) {
        QV_DEBUG(kTarget, "GPU device released: {}", to_string_view(message));
    } else {
        QV_ERROR(kTarget, "GPU device lost: {}", to_string_view(message));
    }
}

// The answer of one asynchronous request (held by the caller and the callback).
template <class Object>
struct Answer {
    // Set only by the callback; stays false when the wait returned without the callback having
    // run.
    bool done = false;
    bool success = false;
    Handle<Object> object;
    std::string message;
};

template <class Object>
void fill_answer(void* userdata, bool success, Object object, WGPUStringView message) {
    const auto answer = take_callback_reference<Answer<Object>>(userdata);
    answer->done = true;
    // A success status with a null object still counts as a failure, so await_answer never hands
    // out a null handle.
    answer->success = success && object != nullptr;
    answer->object = Handle<Object>(object);
    answer->message = std::string(to_string_view(message));
}

// Waits for the request of `future` and hands over what it answered; `noun` ("adapter",
// "device") names it in the errors.
template <class Object>
Result<Handle<Object>> await_answer(const Instance& instance, WGPUFuture future, Answer<Object>& answer,
                                    std::string_view noun) {
    // Waiting comes first: a WaitAnyOnly callback runs only inside the wait, so `answer` is
    // complete once it returns, and the caller's shared_ptr keeps it alive after the callback lets
    // go of its reference.
    auto waited = wait(instance, future);
    QV_TRY(waited);
    // A wait that completed without the callback is reported apart from a refusal.
    if (!answer.done) return fail(fmt::format("the {} request was not answered", noun));
    if (!answer.success) {
        // An empty message from the implementation becomes e.g. "no adapter".
        return fail(answer.message.empty() ? fmt::format("no {}", noun) : answer.message);
    }
    return std::move(answer.object);
}

void on_adapter(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message, void* userdata, void*) {
    fill_answer(userdata, status == WGPURequestAdapterStatus_Success, adapter, message);
}

void on_device(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message, void* userdata, void*) {
    fill_answer(userdata, status == WGPURequestDeviceStatus_Success, device, message);
}

// When the info cannot be read, only the feature level is set and the other fields keep their
// defaults.
AdapterDescription describe(const Adapter& adapter, WGPUFeatureLevel level) {
    AdapterDescription description;
    description.feature_level = level;
    WGPUAdapterInfo info{};
    if (wgpu().wgpuAdapterGetInfo(adapter.get(), &info) == WGPUStatus_Success) {
        description.name = std::string(to_string_view(info.device));
        // Some adapters report no device name; the description text is the fallback.
        if (description.name.empty()) description.name = std::string(to_string_view(info.description));
        description.backend = info.backendType;
        description.type = info.adapterType;
        // Freed only after both strings were copied into std::string, since the views point into
        // memory this call releases.
        wgpu().wgpuAdapterInfoFreeMembers(info);
    }
    return description;
}

// One attempt at a fixed level and backend; Undefined lets the implementation choose the backend.
Result<Adapter> request_one_adapter(const Instance& instance, WGPUFeatureLevel level, WGPUBackendType backend,
                                    WGPUSurface surface) {
    WGPURequestAdapterOptions options{};
    options.featureLevel = level;
    options.backendType = backend;
    options.compatibleSurface = surface;
    auto answer = std::make_shared<Answer<WGPUAdapter>>();
    WGPURequestAdapterCallbackInfo callback{};
    // The callback runs only inside wgpuInstanceWaitAny, which await_answer reaches through
    // wait().
    callback.mode = WGPUCallbackMode_WaitAnyOnly;
    callback.callback = on_adapter;
    callback.userdata1 = callback_reference(answer);
    const WGPUFuture future = wgpu().wgpuInstanceRequestAdapter(instance.get(), &options, callback);
    return await_answer(instance, future, *answer, "adapter");
}

// The device, with its loss reported to `device_thread`.
Result<Device> request_device(const Instance& instance, const Adapter& adapter,
                              const std::shared_ptr<DeviceThread>& device_thread) {
    // Read only to cap the texture size requested below.
    WGPULimits supported{};
    if (wgpu().wgpuAdapterGetLimits(adapter.get(), &supported) != WGPUStatus_Success) {
        return fail("the adapter's limits cannot be read");
    }
    WGPULimits required;
    std::memset(&required, 0xFF, sizeof required);  // every limit undefined: the default
    // The memset also filled the chain pointer, which must be null to end the chain.
    required.nextInChain = nullptr;
    // Never asks for more than the adapter supports, which would make the request fail: e.g. 8192
    // wanted and 4096 supported gives 4096.
    required.maxTextureDimension2D = std::min(kMaxTextureDimension2D, supported.maxTextureDimension2D);

    // A required feature: the device request fails when the adapter lacks it.
    static constexpr WGPUFeatureName features[] = {WGPUFeatureName_ImplicitDeviceSynchronization};
    WGPUDeviceDescriptor descriptor{};
    descriptor.label = no_text();
    descriptor.requiredFeatureCount = std::size(features);
    descriptor.requiredFeatures = features;
    descriptor.requiredLimits = &required;
    descriptor.defaultQueue.label = no_text();
    // The loss may be reported at any time, not only inside a wait, so on_device_lost does no more
    // than close the forwarding and log.
    descriptor.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
    descriptor.deviceLostCallbackInfo.callback = on_device_lost;
    descriptor.deviceLostCallbackInfo.userdata1 =
        callback_reference(std::make_shared<LossTarget>(LossTarget{device_thread}));
    descriptor.uncapturedErrorCallbackInfo.callback = on_uncaptured_error;

    auto answer = std::make_shared<Answer<WGPUDevice>>();
    WGPURequestDeviceCallbackInfo callback{};
    callback.mode = WGPUCallbackMode_WaitAnyOnly;
    callback.callback = on_device;
    callback.userdata1 = callback_reference(answer);
    const WGPUFuture future = wgpu().wgpuAdapterRequestDevice(adapter.get(), &descriptor, callback);
    // The future belongs to the instance the adapter came from, so the wait goes through that
    // instance.
    return await_answer(instance, future, *answer, "device");
}

}  // namespace

// Timed waits on a single future are enabled because wait() passes a nonzero timeout and waits on
// one future per call.
Result<Instance> create_instance() {
    // Every wgpu() call below depends on the library being loaded.
    QV_TRY(load_webgpu());
    WGPUInstanceDescriptor descriptor{};
    descriptor.capabilities.timedWaitAnyEnable = 1;
    descriptor.capabilities.timedWaitAnyMaxCount = 1;
    WGPUInstance instance = wgpu().wgpuCreateInstance(&descriptor);
    if (instance == nullptr) return fail("The WebGPU instance cannot be created");
    return Instance(instance);
}

// Values outside the listed ones, including Undefined, print as "Undefined".
std::string_view backend_name(WGPUBackendType backend) {
    switch (backend) {
        case WGPUBackendType_Null:
            return "Null";
        case WGPUBackendType_WebGPU:
            return "WebGPU";
        case WGPUBackendType_D3D11:
            return "D3D11";
        case WGPUBackendType_D3D12:
            return "D3D12";
        case WGPUBackendType_Metal:
            return "Metal";
        case WGPUBackendType_Vulkan:
            return "Vulkan";
        case WGPUBackendType_OpenGL:
            return "OpenGL";
        case WGPUBackendType_OpenGLES:
            return "OpenGLES";
        default:
            return "Undefined";
    }
}

std::string_view adapter_type_name(WGPUAdapterType type) {
    switch (type) {
        case WGPUAdapterType_DiscreteGPU:
            return "DiscreteGPU";
        case WGPUAdapterType_IntegratedGPU:
            return "IntegratedGPU";
        case WGPUAdapterType_CPU:
            return "CPU";
        default:
            return "Unknown";
    }
}

// Tries six combinations, Core before Compatibility and within each the default backend, then
// Vulkan, then OpenGLES, and takes the first adapter whose backend can draw. Each refusal is
// logged as debug and joined with "; " into the final error, e.g. "core level, default backend:
// ...; core level, Vulkan backend: ...".
Result<ChosenAdapter> request_adapter(const Instance& instance, WGPUSurface compatible_surface) {
    constexpr std::array levels{WGPUFeatureLevel_Core, WGPUFeatureLevel_Compatibility};
    constexpr std::array backends{WGPUBackendType_Undefined, WGPUBackendType_Vulkan, WGPUBackendType_OpenGLES};
    std::string refusals;
    for (const WGPUFeatureLevel level : levels) {
        for (const WGPUBackendType backend : backends) {
            const std::string attempt =
                fmt::format("{} level, {} backend", feature_level_name(level),
                            backend == WGPUBackendType_Undefined ? "default" : backend_name(backend));
            std::string refusal;
            auto adapter = request_one_adapter(instance, level, backend, compatible_surface);
            if (!adapter) {
                refusal = adapter.error();
            } else {
                AdapterDescription description = describe(*adapter, level);
                // Checks the backend that came back, not the one asked for: the default request
                // can yield either of these.
                if (description.backend == WGPUBackendType_Null) {
                    refusal = "only the Null backend, which draws nothing";
                } else if (description.backend == WGPUBackendType_OpenGL) {
                    refusal = "only desktop OpenGL, which draws nothing into windows";
                } else {
                    QV_INFO(kTarget, "GPU adapter taken: {} ({}, {}) at the {} feature level", description.name,
                            backend_name(description.backend), adapter_type_name(description.type),
                            feature_level_name(level));
                    return ChosenAdapter{std::move(*adapter), std::move(description)};
                }
            }
            QV_DEBUG(kTarget, "GPU adapter refused ({}): {}", attempt, refusal);
            if (!refusals.empty()) refusals += "; ";
            refusals += attempt + ": " + refusal;
        }
    }
    return fail(fmt::format("no usable GPU adapter ({})", refusals));
}

Queue device_queue(const Device& device) { return Queue(wgpu().wgpuDeviceGetQueue(device.get())); }

// Blocks without a time limit on this one future; a failing status and a future not marked
// completed both fail, with the status as a number in the message.
Result<void> wait(const Instance& instance, WGPUFuture future) {
    WGPUFutureWaitInfo info{future, 0};
    const WGPUWaitStatus status = wgpu().wgpuInstanceWaitAny(instance.get(), 1, &info, UINT64_MAX);
    if (status != WGPUWaitStatus_Success || info.completed == 0) {
        return fail(fmt::format("waiting for the GPU failed (status {})", static_cast<std::uint32_t>(status)));
    }
    return {};
}

// Blocks until the work submitted to `queue` before this call is finished; Done is shared with the
// callback the way Answer is, and a status other than Success fails even when the wait succeeded.
Result<void> wait_for_queue(const Instance& instance, const Queue& queue) {
    struct Done {
        bool success = false;
    };
    auto done = std::make_shared<Done>();
    WGPUQueueWorkDoneCallbackInfo callback{};
    callback.mode = WGPUCallbackMode_WaitAnyOnly;
    // Captures nothing, so it converts to the C function pointer the field needs; its state
    // arrives only through userdata.
    callback.callback = [](WGPUQueueWorkDoneStatus status, WGPUStringView, void* userdata, void*) {
        take_callback_reference<Done>(userdata)->success = status == WGPUQueueWorkDoneStatus_Success;
    };
    callback.userdata1 = callback_reference(done);
    const WGPUFuture future = wgpu().wgpuQueueOnSubmittedWorkDone(queue.get(), callback);
    if (auto waited = wait(instance, future); !waited) return waited;
    if (!done->success) return fail("the GPU queue did not finish its work");
    return {};
}

std::uint64_t uncaptured_error_count() { return g_uncaptured_errors.load(std::memory_order_relaxed); }

// Chains an Xlib window source onto the descriptor; `display` and `window` are passed through
// unchanged.
Result<Surface> create_xlib_surface(const Instance& instance, void* display, std::uint64_t window) {
    WGPUSurfaceSourceXlibWindow source{};
    source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
    source.display = display;
    source.window = window;
    WGPUSurfaceDescriptor descriptor{};
    descriptor.nextInChain = &source.chain;
    descriptor.label = no_text();
    WGPUSurface surface = wgpu().wgpuInstanceCreateSurface(instance.get(), &descriptor);
    if (surface == nullptr) return fail("the window surface cannot be created");
    return Surface(surface);
}

// Closes this Gpu's forwarding before taking the other's; the moved-from shared_ptr is then null,
// so the other's destructor closes nothing.
Gpu& Gpu::operator=(Gpu&& other) noexcept {
    if (this != &other) {
        if (device_thread) device_thread->close();
        instance = std::move(other.instance);
        adapter_description = std::move(other.adapter_description);
        adapter = std::move(other.adapter);
        device = std::move(other.device);
        queue = std::move(other.queue);
        device_thread = std::move(other.device_thread);
    }
    return *this;
}

// Closing first drops work still waiting and refuses later work before the device and instance
// members are released.
Gpu::~Gpu() {
    if (device_thread) device_thread->close();
}

// The forwarding exists before the device so the loss callback can point at it; the queue is taken
// from the device before the device is moved into the Gpu.
Result<Gpu> create_gpu(Instance instance, ChosenAdapter adapter) {
    auto device_thread = DeviceThread::create(adapter.description.backend);
    auto device = request_device(instance, adapter.adapter, device_thread);
    QV_TRY(device);
    Gpu gpu;
    gpu.instance = std::move(instance);
    gpu.adapter_description = std::move(adapter.description);
    gpu.adapter = std::move(adapter.adapter);
    gpu.queue = device_queue(*device);
    gpu.device = std::move(*device);
    gpu.device_thread = std::move(device_thread);
    return gpu;
}

// The whole default path: a new instance, then the first adapter request_adapter accepts, with no
// surface passed.
Result<Gpu> create_gpu() {
    auto instance = create_instance();
    QV_TRY(instance);
    auto adapter = request_adapter(*instance);
    QV_TRY(adapter);
    return create_gpu(std::move(*instance), std::move(*adapter));
}

}  // namespace quarvelin::gpu
