// Frames of the GPU clock drawn into an offscreen texture and copied into a window through
// the CPU, with the window shell's own X calls (the CPU frame presenter). The GPU library
// never gets the window: a window that another program may destroy at any moment (a
// preview's host window) then only makes the copy fail as an ordinary X error, where a
// window surface would fault inside the GPU library. Event-loop (device) thread only.
#pragma once

#include <memory>

#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/message_renderer.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"

namespace quarvelin {

class WindowCopyTarget final : public FrameTarget {
public:
    // The texture format frames are drawn in: its texels read back as 0xAARRGGBB words.
    static constexpr WGPUTextureFormat kFormat = WGPUTextureFormat_BGRA8Unorm;

    explicit WindowCopyTarget(std::unique_ptr<FramePresenter> presenter);

    void use_gpu(const gpu::Gpu& gpu) override;
    void configure(const gpu::Device& device, const SurfaceConfiguration& configuration) override;
    Result<FrameTexture, FrameFailure> acquire() override;
    // Reads the frame back (blocking until the GPU is done with it) and copies it once, from
    // the mapped readback buffer, into the window's frame: the part that fits the window's
    // current size, the rest black. A failure is logged and passed over; the next frame
    // tries again.
    void present() override;

    // Frames shown so far.
    std::size_t present_count() const { return present_count_; }
    // Readback buffers made so far: one per frame size.
    std::size_t readback_buffers_made() const { return readback_.buffers_made(); }

private:
    std::unique_ptr<FramePresenter> presenter_;
    OffscreenTarget offscreen_;
    gpu::TextureReadback readback_;
    gpu::Instance instance_;
    gpu::Device device_;
    gpu::Queue queue_;
    std::size_t present_count_ = 0;
};

}  // namespace quarvelin
