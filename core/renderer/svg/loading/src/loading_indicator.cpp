/*
 * Animates the loading indicator: loading_angle turns elapsed time into an eased angle,
 * rasterize_loading_bands renders each band of the drawing at rest into its own cropped image, and
 * LoadingIndicator::draw ties these together on each call. draw pumps pending GPU work, throttles
 * to one attempt per kLoadingFramePeriod, acquires a texture and rebuilds the band textures
 * through bands_for_size when the window size changes. It then writes the quad and the two turn
 * uniforms, draws the bands over a dark clear and presents. The band textures and the two turn
 * buffers persist between frames; the turns are made once and reused across resizes.
 */
#include "quarvelin/renderer/svg/loading/loading_indicator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::svg::loading";

constexpr std::chrono::nanoseconds kPause = std::chrono::milliseconds(300);
constexpr std::chrono::nanoseconds kTurn = std::chrono::milliseconds(2200);
constexpr WGPUColor kBackground{0.008, 0.008, 0.01, 1.0};

// The drawing's side in units, and the square around the rings that the band images hold:
// the outer ring reaches 202 units from the centre; the margin keeps its smoothed edge.
constexpr double kDrawingUnits = 1300.0;
// 420 units: twice the outer ring's reach of 202 units plus an 8-unit margin on each side.
constexpr double kCropUnits = 2.0 * (202.0 + 8.0);

// The fills of the bands in the template.
constexpr std::string_view kMiddleFill = "fill=\"#0F98B7\"";
constexpr std::string_view kInnerFill = "fill=\"#00C0E8\"";
constexpr std::string_view kOuterFill = "fill=\"#1C7592\"";
constexpr std::string_view kViewBox = "viewBox=\"0 0 1300 1300\"";

// Replaces only the first match, and leaves the text unchanged when the placeholder is absent.
void replace_first(std::string& text, std::string_view placeholder, std::string_view value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

// Three decimals (readable by any SVG reader; no exponent, no negative zero).
std::string decimal(float value) {
    std::string text = fmt::format("{:.3f}", value);
    // An angle of 0 gives -0.0f for the outer ring, which formats as -0.000; that text is written
    // as 0.000 instead.
    if (text == "-0.000") text = "0.000";
    return text;
}

}  // namespace

float ease_in_out(float x) {
    const auto bx = [](float u) {
        const float v = 1.0f - u;
        return 3.0f * v * v * u * 0.55f + 3.0f * v * u * u * 0.45f + u * u * u;
    };
    float lo = 0.0f;
    float hi = 1.0f;
    // bx is the curve's x coordinate at parameter u and rises from 0 to 1 because both x control
    // points lie in [0, 1], so bisection finds the u where bx(u) reaches x. Thirty halvings narrow
    // the interval to 2^-30, finer than a float near 1 can resolve.
    for (int step = 0; step < 30; ++step) {
        const float mid = (lo + hi) * 0.5f;
        if (bx(mid) < x) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const float u = (lo + hi) * 0.5f;
    // The y coordinate with control points 0 and 1: x 0.5 gives u 0.5 by symmetry, and 3 * 0.5 *
    // 0.25 + 0.125 = 0.5. An x outside [0, 1] drives u to an end, giving 0 or 1.
    return 3.0f * (1.0f - u) * u * u + u * u * u;
}

float loading_angle(std::chrono::nanoseconds elapsed) {
    if (elapsed < kPause) return 0.0f;
    // The modulo restarts the eased turn every 2.2 s: 1.4 s elapsed is 1.1 s into a turn, so x is
    // 0.5 and the angle is 180, while 2.5 s elapsed is back at 0.
    const std::chrono::nanoseconds into_turn = (elapsed - kPause) % kTurn;
    const float seconds = std::chrono::duration<float>(into_turn).count();
    const float x = seconds / std::chrono::duration<float>(kTurn).count();
    return 360.0f * ease_in_out(x);
}

std::string loading_svg(float angle) {
    std::string text(loading_svg_template());
    replace_first(text, "{MIDDLE}", decimal(angle));
    replace_first(text, "{OUTER}", decimal(-angle));
    return text;
}

std::uint32_t loading_crop_side(std::uint32_t side) {
    // With side 600, 600 * 420 / 1300 = 193.8 rounds up to 194, which is already even like 600.
    // With side 100, 32.3 rounds up to 33, which is odd, so it becomes 34.
    auto crop = static_cast<std::uint32_t>(std::ceil(side * kCropUnits / kDrawingUnits));
    if ((crop ^ side) & 1u) ++crop;
    // Tiny sides can round up past the side after the parity step, so the result is capped at the
    // side; side 1 gives 1 and side 2 gives 2.
    return std::min(crop, side);
}

Result<LoadingBandImages> rasterize_loading_bands(std::uint32_t side) {
    LoadingBandImages bands;
    bands.side = side;
    bands.crop = loading_crop_side(side);
    // Nothing is rasterised for side 0; the images stay empty with crop 0.
    if (side == 0) return bands;
    // The crop square in units, about the centre (650, 650) of the drawing.
    const double units = bands.crop * kDrawingUnits / side;
    const std::string view_box =
        fmt::format("viewBox=\"{:.6f} {:.6f} {:.6f} {:.6f}\"", 650.0 - units / 2, 650.0 - units / 2, units, units);
    // Bands are rasterised at rest; turning happens on the GPU in each frame.
    const std::string at_rest = loading_svg(0.0f);
    const auto band = [&](std::string_view keep) -> Result<RasterImage> {
        std::string text = at_rest;
        // Swapping the view box shows only the crop square while keeping the scale of the whole
        // drawing; if the template lacks kViewBox, nothing is swapped.
        replace_first(text, kViewBox, view_box);
        for (const std::string_view fill : {kMiddleFill, kInnerFill, kOuterFill}) {
            // The two other bands lose their fill, so each image holds one band alone at its usual
            // position.
            if (fill != keep) replace_first(text, fill, "fill=\"none\"");
        }
        return rasterize_svg(text, bands.crop, bands.crop);
    };
    auto middle = band(kMiddleFill);
    QV_TRY(middle);
    auto inner = band(kInnerFill);
    QV_TRY(inner);
    auto outer = band(kOuterFill);
    QV_TRY(outer);
    bands.middle = std::move(*middle);
    bands.inner = std::move(*inner);
    bands.outer = std::move(*outer);
    return bands;
}

TransformUniform loading_turn(float degrees) {
    // Turning the picture clockwise by a turns the texture coordinates back by a about the
    // centre (0.5, 0.5) (texture v runs downwards, as the window's y).
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Taking the three vectors as columns, the third keeps the centre fixed: u = v = 0.5 maps to
    // 0.5c + 0.5s + 0.5 - 0.5(c + s) = 0.5, and v likewise to 0.5.
    return TransformUniform{
        {c, -s, 0.0f, 0.0f}, {s, c, 0.0f, 0.0f}, {0.5f - 0.5f * (c + s), 0.5f + 0.5f * (s - c), 0.0f, 0.0f}};
}

LoadingIndicator::LoadingIndicator(std::shared_ptr<const gpu::Gpu> gpu, std::shared_ptr<FrameTarget> target,
                                   std::shared_ptr<const ClockPipelines> pipelines, SurfaceConfiguration configuration,
                                   Clocks clocks)
    : configuration_(configuration),
      gpu_(std::move(gpu)),
      target_(std::move(target)),
      pipelines_(std::move(pipelines)),
      clocks_(std::move(clocks)),
      start_(clocks_.monotonic()) {}

Instant LoadingIndicator::next_frame() const {
    // Before any frame or failed attempt, the next frame is due immediately.
    return last_frame_ ? *last_frame_ + kLoadingFramePeriod : clocks_.monotonic();
}

LoadingFrame LoadingIndicator::draw() {
    // Pumping comes first, so queued GPU work runs even on calls that return TooSoon or NoSize.
    pump_gpu_work(*gpu_);
    const Instant now = clocks_.monotonic();
    if (last_frame_ && now - *last_frame_ < kLoadingFramePeriod) return LoadingFrame::TooSoon;
    // A zero side leaves last_frame_ untouched, so the next call tries again at once.
    if (configuration_.width == 0 || configuration_.height == 0) return LoadingFrame::NoSize;

    auto frame = target_->acquire();
    if (!frame) {
        // A lost or outdated surface comes back only when configured again; counting the
        // attempt as a frame keeps the loop from spinning until it does.
        target_->configure(gpu_->device, configuration_);
        last_frame_ = now;
        return LoadingFrame::NoTexture;
    }

    const float angle = loading_angle(now - start_);
    const auto& api = gpu::wgpu();
    // A null result means rasterising failed for this size; the frame then shows only the
    // background.
    const Bands* bands = bands_for_size();
    if (bands != nullptr) {
        // The quad is written on every frame because the vertex buffer is shared.
        write_quad(gpu_->queue, *pipelines_,
                   centred_quad(bands->crop, bands->crop, configuration_.width, configuration_.height));
        // The turn buffers do not depend on size, so they are made on the first frame that has
        // bands and are kept afterwards.
        if (!middle_turn_) middle_turn_ = make_turn("Loading Middle Turn");
        if (!outer_turn_) outer_turn_ = make_turn("Loading Outer Turn");
        const TransformUniform middle = loading_turn(angle);
        // The outer ring turns the opposite way to the middle one.
        const TransformUniform outer = loading_turn(-angle);
        api.wgpuQueueWriteBuffer(gpu_->queue.get(), middle_turn_->buffer.get(), 0, &middle, sizeof middle);
        api.wgpuQueueWriteBuffer(gpu_->queue.get(), outer_turn_->buffer.get(), 0, &outer, sizeof outer);
    }

    const gpu::TextureView view(api.wgpuTextureCreateView(frame->texture.get(), nullptr));
    const gpu::CommandEncoder encoder = gpu::create_encoder(gpu_->device, "Loading Encoder");
    {
        const gpu::RenderPassEncoder pass = gpu::begin_pass(encoder, view.get(), "Loading Render Pass", &kBackground);
        if (bands != nullptr) {
            api.wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, pipelines_->vertex_buffer.get(), 0,
                                                     WGPU_WHOLE_SIZE);
            api.wgpuRenderPassEncoderSetIndexBuffer(pass.get(), pipelines_->index_buffer.get(), WGPUIndexFormat_Uint16,
                                                    0, WGPU_WHOLE_SIZE);
            const std::uint32_t zero_offset = 0;
            const auto turned = [&](const GpuTexture& band, const Turn& turn) {
                api.wgpuRenderPassEncoderSetPipeline(pass.get(), pipelines_->dynamic_pipeline.get());
                api.wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, band.bind_group.get(), 0, nullptr);
                // Group 1 is the turn's transform, bound with one dynamic offset of 0.
                api.wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, turn.bind_group.get(), 1, &zero_offset);
                api.wgpuRenderPassEncoderDrawIndexed(pass.get(), 6, 1, 0, 0, 0);
            };
            // Draw order sets the stacking: the turned middle band first, then the still inner
            // band with the Static pipeline, then the turned outer band on top.
            turned(bands->middle, *middle_turn_);
            api.wgpuRenderPassEncoderSetPipeline(pass.get(), pipelines_->static_pipeline.get());
            api.wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bands->inner.bind_group.get(), 0, nullptr);
            api.wgpuRenderPassEncoderDrawIndexed(pass.get(), 6, 1, 0, 0, 0);
            turned(bands->outer, *outer_turn_);
        }
        api.wgpuRenderPassEncoderEnd(pass.get());
    }
    gpu::submit(gpu_->queue, encoder);
    target_->present();
    QV_DEBUG(kTarget, "Loading indicator frame presented");
    // The clock is read again after submit and present, so the 16 ms gap counts from the end of
    // this frame's work.
    last_frame_ = clocks_.monotonic();
    return LoadingFrame::Presented;
}

const LoadingIndicator::Bands* LoadingIndicator::bands_for_size() {
    const std::uint32_t width = configuration_.width;
    const std::uint32_t height = configuration_.height;
    // Keyed on the window's width and height, not only the smaller side. A failure is remembered
    // for its size, so that size is not rasterised and warned about on every frame, while any new
    // size is tried again.
    const bool same_size = bands_ ? bands_->width == width && bands_->height == height
                                  : bands_failed_ && failed_width_ == width && failed_height_ == height;
    if (same_size) return bands_ ? &*bands_ : nullptr;
    bands_.reset();
    bands_failed_ = false;
    // Bands are fitted into the square of the smaller side, which is 600 for an 800 x 600 window.
    auto images = rasterize_loading_bands(std::min(width, height));
    if (!images) {
        QV_WARN(kTarget, "The loading indicator cannot be drawn: {}", images.error());
        bands_failed_ = true;
        failed_width_ = width;
        failed_height_ = height;
        return nullptr;
    }
    Bands bands;
    bands.width = width;
    bands.height = height;
    bands.crop = images->crop;
    bands.middle = upload_texture(*gpu_, images->middle, "Loading Indicator");
    bands.inner = upload_texture(*gpu_, images->inner, "Loading Indicator");
    bands.outer = upload_texture(*gpu_, images->outer, "Loading Indicator");
    bands_ = std::move(bands);
    QV_DEBUG(kTarget, "Loading indicator bands rasterised for {}x{}", width, height);
    return &*bands_;
}

LoadingIndicator::Turn LoadingIndicator::make_turn(std::string_view label) const {
    const auto& api = gpu::wgpu();
    Turn turn;
    WGPUBufferDescriptor buffer{};
    buffer.label = gpu::string_view(label);
    // CopyDst lets draw update the transform through the queue on each frame; the buffer holds
    // exactly one TransformUniform.
    buffer.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
    buffer.size = sizeof(TransformUniform);
    turn.buffer = gpu::Buffer(api.wgpuDeviceCreateBuffer(gpu_->device.get(), &buffer));
    WGPUBindGroupEntry entry{};
    entry.binding = 0;
    entry.buffer = turn.buffer.get();
    entry.offset = 0;
    entry.size = sizeof(TransformUniform);
    WGPUBindGroupDescriptor group{};
    group.label = gpu::string_view(label);
    // Bound at binding 0 of the pipelines' transform layout, which draw sets as group 1.
    group.layout = pipelines_->transform_layout.get();
    group.entryCount = 1;
    group.entries = &entry;
    turn.bind_group = gpu::BindGroup(api.wgpuDeviceCreateBindGroup(gpu_->device.get(), &group));
    return turn;
}

}  // namespace quarvelin
