// The loading indicator shown while the first preparation of a face runs: three ring
// segments around one centre, the middle one turning clockwise and the outer one
// counter-clockwise with an eased motion, on a very dark background. Every frame rasterises
// the drawing on the CPU at the window's size and draws it centred with the face pipelines.
// Used on the device's (event-loop) thread only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/clocks.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"

namespace quarvelin {

// Loading frames are at least this far apart.
inline constexpr std::chrono::milliseconds kLoadingFramePeriod{16};

// The drawing, 1300 x 1300 units, with the placeholders "{MIDDLE}" and "{OUTER}" for the
// turn of the middle and the outer ring in degrees.
std::string_view loading_svg_template();

// The easing cubic-bezier(0.55, 0, 0.45, 1) at x in [0, 1], the curve's parameter found by
// 30 steps of bisection.
float ease_in_out(float x);

// The turn in degrees at `elapsed` since the indicator started: 0 for the first 0.3 s, then
// one eased full turn every 2.2 s.
float loading_angle(std::chrono::nanoseconds elapsed);

// The template with the middle ring turned by `angle` and the outer ring by -angle.
std::string loading_svg(float angle);

enum class LoadingFrame {
    Presented,
    TooSoon,    // less than 16 ms since the last frame (or failed attempt)
    NoTexture,  // the target refused a texture; it was configured again
    NoSize,     // a side of the target is 0
};

class LoadingIndicator {
public:
    // Draws with the Static pipeline, the quad vertex buffer and the index buffer of
    // `pipelines`; `configuration` is the target's, and configures it again when it
    // refuses a texture.
    LoadingIndicator(std::shared_ptr<const gpu::Gpu> gpu, std::shared_ptr<FrameTarget> target,
                     std::shared_ptr<const ClockPipelines> pipelines, SurfaceConfiguration configuration,
                     Clocks clocks);

    // Draws and presents one frame unless the last one (or the last attempt) is less than
    // 16 ms ago. A target that refuses its texture is configured again and the attempt
    // counts as a frame, so that a lost surface neither spins the loop nor stays lost.
    LoadingFrame draw();

    // When the next frame is due: the last frame + 16 ms, or now before the first.
    Instant next_frame() const;

    // The target's new configuration (its size is the size drawn at).
    void set_configuration(const SurfaceConfiguration& configuration) { configuration_ = configuration; }

    std::optional<Instant> last_frame() const { return last_frame_; }

private:
    std::optional<Instant> last_frame_;
    SurfaceConfiguration configuration_;
    std::shared_ptr<const gpu::Gpu> gpu_;
    std::shared_ptr<FrameTarget> target_;
    std::shared_ptr<const ClockPipelines> pipelines_;
    Clocks clocks_;
    Instant start_;
};

}  // namespace quarvelin
