// Where the frames of a clock go: the surface of a window, or an offscreen texture of the
// same kind (tests and benchmarks draw the whole renderer into one and read it back). Both
// hand out one texture per frame, may refuse it (timeout, outdated, lost) and are
// configured again after such a refusal. Used on the device's (event-loop) thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/render_window.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

namespace gpu {
struct Gpu;
}

// How the surface is set up: render-attachment usage only, no extra view formats. (This
// GPU interface's configuration has no frame-latency field.)
struct SurfaceConfiguration {
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    WGPUPresentMode present_mode = WGPUPresentMode_Fifo;
    WGPUCompositeAlphaMode alpha_mode = WGPUCompositeAlphaMode_Auto;
};

// Formats whose texels are stored sRGB-encoded and blended in linear space.
bool is_srgb_format(WGPUTextureFormat format);

// Why a frame got no texture.
enum class FrameFailure { Timeout, Outdated, Lost, Error };
std::string_view frame_failure_name(FrameFailure failure);

struct FrameTexture {
    gpu::Texture texture;
    bool suboptimal = false;
};

class FrameTarget {
public:
    virtual ~FrameTarget() = default;

    // The GPU the frames are drawn with, told once before the first configuration (a target
    // that reads its frames back keeps what it needs of it).
    virtual void use_gpu(const gpu::Gpu&) {}
    // Sets the target up (again) for frames of `configuration` drawn with `device`.
    virtual void configure(const gpu::Device& device, const SurfaceConfiguration& configuration) = 0;
    // The texture to draw the next frame into, or why there is none.
    virtual Result<FrameTexture, FrameFailure> acquire() = 0;
    // Shows what was drawn into the texture acquired last.
    virtual void present() = 0;
};

// A window's surface. Keeps the window alive for as long as the surface lives.
class SurfaceTarget final : public FrameTarget {
public:
    SurfaceTarget(gpu::Surface surface, std::shared_ptr<const RenderWindow> window);
    ~SurfaceTarget() override;

    const gpu::Surface& surface() const { return surface_; }

    void configure(const gpu::Device& device, const SurfaceConfiguration& configuration) override;
    Result<FrameTexture, FrameFailure> acquire() override;
    void present() override;

private:
    std::shared_ptr<const RenderWindow> window_;  // released after the surface
    gpu::Surface surface_;
    bool configured_ = false;
};

// An offscreen texture (render-attachment, copy-source, texture-binding) in place of a
// surface: configuring makes a new texture when the device, size or format changed. Refusals can
// be queued so that the next acquisitions fail on cue.
class OffscreenTarget final : public FrameTarget {
public:
    void configure(const gpu::Device& device, const SurfaceConfiguration& configuration) override;
    Result<FrameTexture, FrameFailure> acquire() override;
    void present() override;

    // The next acquisition fails with `failure` (queued after earlier ones).
    void fail_next(FrameFailure failure) { failures_.push_back(failure); }

    // The texture frames are drawn into (absent before the first configuration).
    const gpu::Texture& texture() const { return texture_; }
    const SurfaceConfiguration& configuration() const { return configuration_; }
    std::size_t configure_count() const { return configure_count_; }
    std::size_t acquire_count() const { return acquire_count_; }
    std::size_t present_count() const { return present_count_; }

private:
    gpu::Texture texture_;
    WGPUDevice device_ = nullptr;  // the device that made the texture (not owned)
    SurfaceConfiguration configuration_;
    std::deque<FrameFailure> failures_;
    std::size_t configure_count_ = 0;
    std::size_t acquire_count_ = 0;
    std::size_t present_count_ = 0;
};

}  // namespace quarvelin
