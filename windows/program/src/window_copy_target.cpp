#include "quarvelin/program/window_copy_target.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_windows";

}  // namespace

WindowCopyTarget::WindowCopyTarget(std::unique_ptr<FramePresenter> presenter) : presenter_(std::move(presenter)) {}

void WindowCopyTarget::use_gpu(const gpu::Gpu& gpu) {
    instance_ = gpu.instance.share();
    device_ = gpu.device.share();
    queue_ = gpu.queue.share();
}

void WindowCopyTarget::configure(const gpu::Device& device, const SurfaceConfiguration& configuration) {
    SurfaceConfiguration own = configuration;
    own.format = kFormat;
    offscreen_.configure(device, own);
}

Result<FrameTexture, FrameFailure> WindowCopyTarget::acquire() { return offscreen_.acquire(); }

void WindowCopyTarget::present() {
    if (!offscreen_.texture() || !instance_ || !presenter_) return;
    auto image = gpu::read_texture(instance_, device_, queue_, offscreen_.texture().get());
    if (!image) {
        QV_DEBUG(kTarget, "The frame cannot be read back: {}", image.error());
        return;
    }
    auto frame = presenter_->begin_frame();
    if (!frame) {
        QV_DEBUG(kTarget, "The frame cannot be shown: {}", frame.error());
        return;
    }
    const std::uint32_t width = std::min(frame->width, image->width);
    const std::uint32_t height = std::min(frame->height, image->height);
    for (std::uint32_t y = 0; y < frame->height; ++y) {
        std::uint32_t* row = frame->pixels + y * frame->stride;
        std::uint32_t x = 0;
        if (y < height) {
            const std::uint8_t* texels = image->pixels.data() + std::size_t{y} * image->width * 4;
            for (; x < width; ++x) {
                std::uint32_t word = 0;
                std::memcpy(&word, texels + std::size_t{x} * 4, 4);  // B, G, R, A: 0xAARRGGBB
                row[x] = word & 0x00ffffffu;
            }
        }
        std::fill(row + x, row + frame->width, 0u);
    }
    if (auto shown = presenter_->present(); !shown) {
        QV_DEBUG(kTarget, "The frame cannot be shown: {}", shown.error());
        return;
    }
    ++present_count_;
}

}  // namespace quarvelin
