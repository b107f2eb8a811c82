// The loading indicator shown while the first preparation of a face runs: three ring
// segments around one centre, the middle one turning clockwise and the outer one
// counter-clockwise with an eased motion, on a very dark background. Each band is rasterised
// on the CPU once per window size (only the square around the rings, at the scale of the
// whole drawing fitted into the window); every frame turns the two rings on the GPU with the
// face's Dynamic pipeline and draws the still arc with its Static pipeline.
// Used on the device's (event-loop) thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/clocks.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"
#include "quarvelin/support/raster_image.hpp"
#include "quarvelin/support/result.hpp"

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

// The three bands of the drawing, each drawn on its own.
enum class LoadingBand { Middle, Inner, Outer };

// The pixels of one band at rest, for a drawing fitted into a square of `side` pixels: only
// the square of `crop` x `crop` pixels around the rings' centre (crop_side), at the scale of
// the whole drawing. Empty (0 x 0) for a side of 0.
struct LoadingBandImages {
    std::uint32_t side = 0;
    std::uint32_t crop = 0;
    RasterImage middle, inner, outer;
};
Result<LoadingBandImages> rasterize_loading_bands(std::uint32_t side);

// The side of the square around the rings for a drawing of `side` pixels: wide enough for the
// outer ring with a margin, of the same parity as `side` (so that both share the centre
// pixel grid), at most `side`.
std::uint32_t loading_crop_side(std::uint32_t side);

// The dynamic shader's transform that turns a texture by `degrees` clockwise about its centre.
TransformUniform loading_turn(float degrees);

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
    // The band textures for the current size, made when a frame needs them.
    struct Bands {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t crop = 0;
        GpuTexture middle, inner, outer;
    };
    // One turn's uniform buffer and its bind group on the transform layout.
    struct Turn {
        gpu::Buffer buffer;
        gpu::BindGroup bind_group;
    };
    const Bands* bands_for_size();
    Turn make_turn(std::string_view label) const;

    std::optional<Bands> bands_;
    bool bands_failed_ = false;  // for the size below; a warning was logged
    std::uint32_t failed_width_ = 0;
    std::uint32_t failed_height_ = 0;
    std::optional<Turn> middle_turn_;
    std::optional<Turn> outer_turn_;
    std::optional<Instant> last_frame_;
    SurfaceConfiguration configuration_;
    std::shared_ptr<const gpu::Gpu> gpu_;
    std::shared_ptr<FrameTarget> target_;
    std::shared_ptr<const ClockPipelines> pipelines_;
    Clocks clocks_;
    Instant start_;
};

}  // namespace quarvelin
