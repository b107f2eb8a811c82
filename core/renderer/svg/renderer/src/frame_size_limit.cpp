/*
 * Clamps window sizes to the largest 2D texture side the device reports, and warns once, the first
 * time a size has to be cut.
 */
#include "quarvelin/renderer/svg/renderer/frame_size_limit.hpp"

#include <algorithm>

#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::svg::renderer";
// What every WebGPU device offers at least.
constexpr std::uint32_t kDefaultMaxSide = 8192;

}  // namespace

FrameSizeLimit FrameSizeLimit::of_device(const gpu::Device& device) {
    WGPULimits limits{};
    // Falls back to 8192 when there is no device, the limit query fails, or the device reports a
    // limit of 0.
    if (!device || gpu::wgpu().wgpuDeviceGetLimits(device.get(), &limits) != WGPUStatus_Success ||
        limits.maxTextureDimension2D == 0) {
        return FrameSizeLimit(kDefaultMaxSide);
    }
    return FrameSizeLimit(limits.maxTextureDimension2D);
}

WindowSize FrameSizeLimit::fit(WindowSize size) {
    // Each side is clamped on its own, so the aspect ratio can change: 10000x5000 with a limit of
    // 8192 becomes 8192x5000.
    const WindowSize fitted{std::min(size.width, max_side_), std::min(size.height, max_side_)};
    // logged_ stays set, so each FrameSizeLimit warns at most once, however many later sizes are
    // also cut.
    if ((fitted.width != size.width || fitted.height != size.height) && !logged_) {
        logged_ = true;
        QV_WARN(kTarget,
                "The window of {}x{} pixels is larger than the GPU draws ({} pixels a side at most); drawing {}x{}",
                size.width, size.height, max_side_, fitted.width, fitted.height);
    }
    return fitted;
}

}  // namespace quarvelin
