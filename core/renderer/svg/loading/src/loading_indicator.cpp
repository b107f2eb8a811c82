#include "quarvelin/renderer/svg/loading/loading_indicator.hpp"

#include <fmt/format.h>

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

void replace_first(std::string& text, std::string_view placeholder, std::string_view value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

// Three decimals (readable by any SVG reader; no exponent, no negative zero).
std::string decimal(float value) {
    std::string text = fmt::format("{:.3f}", value);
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
    for (int step = 0; step < 30; ++step) {
        const float mid = (lo + hi) * 0.5f;
        if (bx(mid) < x) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const float u = (lo + hi) * 0.5f;
    return 3.0f * (1.0f - u) * u * u + u * u * u;
}

float loading_angle(std::chrono::nanoseconds elapsed) {
    if (elapsed < kPause) return 0.0f;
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
    return last_frame_ ? *last_frame_ + kLoadingFramePeriod : clocks_.monotonic();
}

LoadingFrame LoadingIndicator::draw() {
    pump_gpu_work(*gpu_);
    const Instant now = clocks_.monotonic();
    if (last_frame_ && now - *last_frame_ < kLoadingFramePeriod) return LoadingFrame::TooSoon;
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
    auto image = rasterize_svg(loading_svg(angle), configuration_.width, configuration_.height);
    if (!image) QV_WARN(kTarget, "The loading indicator cannot be drawn: {}", image.error());

    const auto& api = gpu::wgpu();
    GpuTexture texture;
    if (image) {
        write_quad(gpu_->queue, *pipelines_,
                   centred_quad(image->width, image->height, configuration_.width, configuration_.height));
        texture = upload_texture(*gpu_, *image, "Loading Indicator");
    }

    const gpu::TextureView view(api.wgpuTextureCreateView(frame->texture.get(), nullptr));
    const gpu::CommandEncoder encoder = create_encoder(gpu_->device, "Loading Encoder");
    {
        const gpu::RenderPassEncoder pass = begin_pass(encoder, view.get(), "Loading Render Pass", &kBackground);
        if (texture.bind_group) {
            api.wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, pipelines_->vertex_buffer.get(), 0,
                                                     WGPU_WHOLE_SIZE);
            api.wgpuRenderPassEncoderSetIndexBuffer(pass.get(), pipelines_->index_buffer.get(), WGPUIndexFormat_Uint16,
                                                    0, WGPU_WHOLE_SIZE);
            api.wgpuRenderPassEncoderSetPipeline(pass.get(), pipelines_->static_pipeline.get());
            api.wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, texture.bind_group.get(), 0, nullptr);
            api.wgpuRenderPassEncoderDrawIndexed(pass.get(), 6, 1, 0, 0, 0);
        }
        api.wgpuRenderPassEncoderEnd(pass.get());
    }
    submit(gpu_->queue, encoder);
    target_->present();
    QV_DEBUG(kTarget, "Loading indicator frame presented");
    last_frame_ = clocks_.monotonic();
    return LoadingFrame::Presented;
}

}  // namespace quarvelin
