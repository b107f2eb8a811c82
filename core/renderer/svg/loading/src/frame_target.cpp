/*
 * Turns the two kinds of FrameTarget into calls on the WebGPU interface. A SurfaceTarget
 * configures, acquires and presents a window surface, and it maps each refused-texture status to a
 * FrameFailure. An OffscreenTarget keeps one texture, which it rebuilds only when the device, size
 * or format changes, and it replays queued failures before handing that texture out. An offscreen
 * target that is acquired before any configure fails with Error, and it counts every configure,
 * acquire and present call.
 */
#include "quarvelin/renderer/svg/frame_target.hpp"

#include <utility>

#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"

namespace quarvelin {
namespace {

using gpu::wgpu;

// Statuses of a refused surface texture, as this interface numbers them.
constexpr std::uint32_t kStatusTimeout = 3;
constexpr std::uint32_t kStatusOutdated = 4;
constexpr std::uint32_t kStatusLost = 5;

}  // namespace

bool is_srgb_format(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

// Error shares the fallback return after the switch, so any value outside the four named ones also
// reads as "error".
std::string_view frame_failure_name(FrameFailure failure) {
    switch (failure) {
        case FrameFailure::Timeout:
            return "timeout";
        case FrameFailure::Outdated:
            return "outdated";
        case FrameFailure::Lost:
            return "lost";
        case FrameFailure::Error:
            break;
    }
    return "error";
}

// Members are initialised in declaration order, window_ before surface_, and destroyed in reverse
// order, so the surface goes first while the window still exists.
SurfaceTarget::SurfaceTarget(gpu::Surface surface, std::shared_ptr<const RenderWindow> window)
    : window_(std::move(window)), surface_(std::move(surface)) {}

// Unconfigures only a surface that configure reached and that still holds a handle.
SurfaceTarget::~SurfaceTarget() {
    if (configured_ && surface_) wgpu().wgpuSurfaceUnconfigure(surface_.get());
}

void SurfaceTarget::configure(const gpu::Device& device, const SurfaceConfiguration& configuration) {
    WGPUSurfaceConfiguration descriptor{};
    descriptor.device = device.get();
    descriptor.format = configuration.format;
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.width = configuration.width;
    descriptor.height = configuration.height;
    descriptor.viewFormatCount = 0;
    descriptor.viewFormats = nullptr;
    descriptor.alphaMode = configuration.alpha_mode;
    descriptor.presentMode = configuration.present_mode;
    wgpu().wgpuSurfaceConfigure(surface_.get(), &descriptor);
    // Marks the surface so that the destructor unconfigures it.
    configured_ = true;
}

Result<FrameTexture, FrameFailure> SurfaceTarget::acquire() {
    WGPUSurfaceTexture frame{};
    wgpu().wgpuSurfaceGetCurrentTexture(surface_.get(), &frame);
    gpu::Texture texture(frame.texture);
    // Cast to a plain number so it can be matched against both the success enumerators and the raw
    // refusal constants above.
    switch (static_cast<std::uint32_t>(frame.status)) {
        case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal:
        case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal:
            // A success status that comes without a texture counts as a generic error rather than
            // a frame.
            if (!texture) return fail(FrameFailure::Error);
            return FrameTexture{std::move(texture),
                                frame.status == WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal};
        case kStatusTimeout:
            return fail(FrameFailure::Timeout);
        case kStatusOutdated:
            return fail(FrameFailure::Outdated);
        case kStatusLost:
            return fail(FrameFailure::Lost);
        default:
            return fail(FrameFailure::Error);
    }
}

void SurfaceTarget::present() { wgpu().wgpuSurfacePresent(surface_.get()); }

void OffscreenTarget::configure(const gpu::Device& device, const SurfaceConfiguration& configuration) {
    ++configure_count_;
    // Present mode and alpha mode are not compared, so changing only those keeps the texture but
    // still records the new configuration.
    const bool same = texture_ && device.get() == device_ && configuration.width == configuration_.width &&
                      configuration.height == configuration_.height && configuration.format == configuration_.format;
    configuration_ = configuration;
    device_ = device.get();
    if (!same) {
        texture_ = gpu::create_offscreen_target(device, configuration.width, configuration.height, configuration.format,
                                                "Offscreen Frame");
    }
}

Result<FrameTexture, FrameFailure> OffscreenTarget::acquire() {
    ++acquire_count_;
    if (!failures_.empty()) {
        const FrameFailure failure = failures_.front();
        failures_.pop_front();
        // A queued failure is used up even when a texture exists, and acquire_count_ counts this
        // attempt too.
        return fail(failure);
    }
    // Reached only when no failure is queued; before the first configure there is no texture, so
    // acquisition fails with Error.
    if (!texture_) return fail(FrameFailure::Error);
    // Shares the member texture instead of giving it away, so every frame draws into the same
    // texture and it stays readable through texture().
    return FrameTexture{texture_.share(), false};
}

void OffscreenTarget::present() { ++present_count_; }

}  // namespace quarvelin
