/*
 * Presents frames rendered into an offscreen texture by reading the texels back to the CPU and
 * copying them into a FramePresenter frame. use_gpu shares the GPU handles, configure sizes the
 * offscreen target in its own format, and acquire hands out its textures. present reads back,
 * copies inside the readback callback, shows the frame and counts it. Until use_gpu has run and a
 * texture exists, present does nothing.
 */
#include "quarvelin/program/window_copy_target.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_windows";

// Copies the texels into the frame in one pass, each BGRA texel (read as the word 0xAARRGGBB)
// becoming the pixel 0x00RRGGBB; the part of the frame beyond the texels is black.
void copy_texels(const gpu::MappedTexels& texels, const FramePresenter::Frame& frame) {
    // The copy is clamped to the smaller size on each axis. For example, with a frame 800 wide and
    // texels 640 wide, 640 pixels per row are copied and columns 640 to 799 are blackened at the
    // fill below.
    const std::uint32_t width = std::min(frame.width, texels.width);
    const std::uint32_t height = std::min(frame.height, texels.height);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        std::uint32_t* row = frame.pixels + y * frame.stride;
        std::uint32_t x = 0;
        if (y < height) {
            const std::uint8_t* source = texels.rows + y * texels.row_bytes;
            for (; x < width; ++x) {
                std::uint32_t word = 0;
                // The memcpy avoids an unaligned 32-bit read from the byte rows.
                std::memcpy(&word, source + std::size_t{x} * 4, 4);
                // The mask drops the alpha byte, because the frame's pixels are 0x00RRGGBB.
                row[x] = word & 0x00ffffffu;
            }
        }
        std::fill(row + x, row + frame.width, 0u);
    }
}

}  // namespace

WindowCopyTarget::WindowCopyTarget(std::unique_ptr<FramePresenter> presenter) : presenter_(std::move(presenter)) {}

void WindowCopyTarget::use_gpu(const gpu::Gpu& gpu) {
    instance_ = gpu.instance.share();
    device_ = gpu.device.share();
    queue_ = gpu.queue.share();
    // This drops any readback state tied to the previously shared handles.
    readback_.reset();
}

void WindowCopyTarget::configure(const gpu::Device& device, const SurfaceConfiguration& configuration) {
    SurfaceConfiguration own = configuration;
    // The texture always gets kFormat, the layout that copy_texels reads, whatever format the
    // caller asked for.
    own.format = kFormat;
    offscreen_.configure(device, own);
}

Result<FrameTexture, FrameFailure> WindowCopyTarget::acquire() { return offscreen_.acquire(); }

void WindowCopyTarget::present() {
    if (!offscreen_.texture() || !instance_ || !presenter_) return;
    bool copied = false;
    auto read = readback_.read(instance_, device_, queue_, offscreen_.texture().get(),
                               [this, &copied](const gpu::MappedTexels& texels) {
                                   auto frame = presenter_->begin_frame();
                                   if (!frame) {
                                       QV_DEBUG(kTarget, "The frame cannot be shown: {}", frame.error());
                                       return;
                                   }
                                   copy_texels(texels, *frame);
                                   copied = true;
                               });
    if (!read) {
        QV_DEBUG(kTarget, "The frame cannot be read back: {}", read.error());
        return;
    }
    // copied stays false when the callback did not run or begin_frame failed. Presenting then
    // would show a frame that was never filled.
    if (!copied) return;
    if (auto shown = presenter_->present(); !shown) {
        QV_DEBUG(kTarget, "The frame cannot be shown: {}", shown.error());
        return;
    }
    ++present_count_;
}

}  // namespace quarvelin
