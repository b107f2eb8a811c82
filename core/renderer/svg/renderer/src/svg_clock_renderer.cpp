/*
 * Draws the prepared clock every frame and runs the background jobs that change its look. render
 * follows a fixed order. It ends a finished crossfade, then takes in a finished resize preparation
 * or restyle. It checks the style only when no restyle, crossfade or resize is in flight. It then
 * starts or collects the full-size layer job, and finally draws the scene, any fading old look and
 * the dim pass before presenting. Each job sits in an optional handle that is polled without
 * blocking and reset once its result is taken. resize, set_dim and next_deadline are called
 * between frames and change what the next render does.
 */
#include "quarvelin/renderer/svg/renderer/svg_clock_renderer.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/timing/duration.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::svg::renderer";
// The frame spacing next_deadline asks for while something moves or is pending, about 60 frames a
// second.
constexpr std::chrono::milliseconds kFramePeriod{16};

std::string since(Instant start, Instant now) { return format_duration(Duration::from_chrono(now - start)); }

}  // namespace

PreparationGpu RendererContext::preparation_gpu() const {
    // The preparation workers get shared handles to the same device and queue, plus the renderer's
    // pipelines.
    return PreparationGpu(gpu->device.share(), gpu->queue.share(), pipelines, gpu->device_thread);
}

FacePlacement FacePlacement::of_quad(const std::array<QuadVertex, 4>& quad, std::uint32_t target_width,
                                     std::uint32_t target_height) {
    // Clip space: x from -1 (left) to 1, y from -1 (bottom) to 1. Vertex 3 is the top-left
    // corner, vertex 1 the bottom-right one.
    const float w = static_cast<float>(target_width);
    const float h = static_cast<float>(target_height);
    // Clip-space corners become pixel edges with y flipped. In an 800x600 target, vertex 3 at
    // (-0.5, 0.5) gives left 200 and top 150.
    return FacePlacement{target_width,
                         target_height,
                         (quad[3].position[0] + 1.0f) * 0.5f * w,
                         (1.0f - quad[3].position[1]) * 0.5f * h,
                         (quad[1].position[0] + 1.0f) * 0.5f * w,
                         (1.0f - quad[1].position[1]) * 0.5f * h};
}

// region holds fractions of the face box. Its edges are floored or ceiled, grown by one pixel and
// clamped to the target. With face left 200 and width 400, region.left 0.25 and right 0.5 give x0
// = 299, x1 = 401 and a width of 102. An empty region gives a zero rectangle.
std::array<std::uint32_t, 4> FacePlacement::scissor(const FaceRegion& region) const {
    if (region.empty()) return {0, 0, 0, 0};
    const float width = right - left;
    const float height = bottom - top;
    const auto edge = [](float value, std::uint32_t limit) {
        // !(value > 0) also catches NaN, which maps to 0.
        if (!(value > 0.0f)) return std::uint32_t{0};
        if (!(value < static_cast<float>(limit))) return limit;
        return static_cast<std::uint32_t>(value);
    };
    const std::uint32_t x0 = edge(std::floor(left + region.left * width) - 1.0f, target_width);
    const std::uint32_t y0 = edge(std::floor(top + region.top * height) - 1.0f, target_height);
    const std::uint32_t x1 = edge(std::ceil(left + region.right * width) + 1.0f, target_width);
    const std::uint32_t y1 = edge(std::ceil(top + region.bottom * height) + 1.0f, target_height);
    // A region that lies wholly outside the target collapses after clamping and gives a zero
    // rectangle.
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// One pass, cleared to clear, draws back to front: for each index i, layer i is drawn first with
// the static pipeline, then element i. Without a placement no scissor is set, and every layer that
// has a bind group is drawn.
void draw_scene(const gpu::CommandEncoder& encoder, WGPUTextureView view, const ClockPipelines& pipelines,
                const WGPUColor& clear, const std::vector<GpuTexture>& layers, const ElementRendererList& elements,
                const ClockTime& time, const std::optional<FacePlacement>& placement) {
    const auto& api = gpu::wgpu();
    const gpu::RenderPassEncoder pass = gpu::begin_pass(encoder, view, "SvgClock Render Pass", &clear);
    // Holds the next draws to the pixels of `region`.
    const auto limit_to = [&](const std::optional<FaceRegion>& region) {
        // No region means the element may draw anywhere in the target.
        if (!region) {
            api.wgpuRenderPassEncoderSetScissorRect(pass.get(), 0, 0, placement->target_width,
                                                    placement->target_height);
            return;
        }
        const auto [x, y, width, height] = placement->scissor(*region);
        api.wgpuRenderPassEncoderSetScissorRect(pass.get(), x, y, width, height);
    };
    // Shared quad vertices and 16-bit indices, which the six-index layer draws use.
    api.wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, pipelines.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
    api.wgpuRenderPassEncoderSetIndexBuffer(pass.get(), pipelines.index_buffer.get(), WGPUIndexFormat_Uint16, 0,
                                            WGPU_WHOLE_SIZE);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // An element may have bound a vertex buffer of its own.
        api.wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, pipelines.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
        // Layers beyond the end of layers, or without a bind group, are skipped while their
        // elements are still drawn.
        if (i < layers.size() && layers[i].bind_group) {
            const FaceRegion region = layers[i].region();
            // With a placement, a layer with an empty region is not drawn at all.
            if (!placement || !region.empty()) {
                if (placement) limit_to(region);
                api.wgpuRenderPassEncoderSetPipeline(pass.get(), pipelines.static_pipeline.get());
                api.wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, layers[i].bind_group.get(), 0, nullptr);
                api.wgpuRenderPassEncoderDrawIndexed(pass.get(), 6, 1, 0, 0, 0);
            }
        }
        // The scissor is set again for every element, since each limit_to call replaces the
        // rectangle the layer used.
        if (placement) limit_to(elements[i]->draw_region());
        const std::uint32_t index = elements[i]->uses_dynamic_pipeline() ? kDynamicPipelineIndex : kStaticPipelineIndex;
        api.wgpuRenderPassEncoderSetPipeline(pass.get(), pipelines.pipeline(index).get());
        elements[i]->render(pass.get(), time);
    }
    api.wgpuRenderPassEncoderEnd(pass.get());
}

SvgClockRenderer::SvgClockRenderer(RendererContext context, SurfaceConfiguration configuration, WGPUColor clear_colour,
                                   ClockStyle style, ClockLook look)
    : context_(std::move(context)),
      configuration_(configuration),
      clear_colour_(clear_colour),
      style_(std::move(style)),
      look_(std::move(look)) {
    // All timers start at construction, so the first deadline falls 16 ms after it and the log
    // durations count from here.
    const Instant now = context_.clocks.monotonic();
    resize_start_ = now;
    full_size_start_ = now;
    restyle_start_ = now;
    last_frame_ = now;
    // face_quad_ is what render turns into the placement for scissoring, so it must be written
    // before the first frame.
    write_face_quad();
}

SvgClockRenderer::~SvgClockRenderer() {
    // The preparation is told to stop; the other workers finish and find nobody to send to.
    if (resize_preparation_) resize_preparation_->cancel();
}

void SvgClockRenderer::write_face_quad() {
    // The face is centred in the window at its fitted size.
    face_quad_ =
        centred_quad(look_.fitted_size.width, look_.fitted_size.height, configuration_.width, configuration_.height);
    write_quad(context_.gpu->queue, *context_.pipelines, face_quad_);
}

// Missing images become empty textures, keeping layer indices paired with element indices.
std::vector<GpuTexture> SvgClockRenderer::upload_layers(const LayerImages& images) const {
    std::vector<GpuTexture> layers;
    layers.reserve(images.size());
    for (const auto& image : images) {
        layers.push_back(image ? upload_texture(*context_.gpu, *context_.pipelines, *image, "Layer") : GpuTexture{});
    }
    return layers;
}

void SvgClockRenderer::render(const ClockTime& time) {
    pump_gpu_work(*context_.gpu);
    const Instant now = context_.clocks.monotonic();

    // 1. A finished crossfade ends (its old look goes with it).
    if (crossfade_ && Duration::from_chrono(now - crossfade_->start) >= crossfade_->duration) crossfade_.reset();
    // 2.-5. What background work finished, the style check and the full-size layers.
    take_resize_preparation();
    take_restyle(now);
    // At most one restyle runs at a time, and none starts while a crossfade or a resize
    // preparation is running.
    if (!restyle_job_ && !crossfade_ && !resize_preparation_) check_style(time, now);
    take_full_size_layers(now);

    // 6. The frame counts from here, drawn or not, so that a 16 ms deadline keeps running.
    last_frame_ = now;

    // 7. A lost or outdated target comes back only when configured again.
    auto frame = context_.target->acquire();
    if (!frame) {
        // This frame is skipped; the next render acquires from the reconfigured target.
        context_.target->configure(context_.gpu->device, configuration_);
        return;
    }

    // 8. The elements' formulas at this time, the old look's too while it fades.
    const gpu::Queue& queue = context_.gpu->queue;
    for (const auto& element : look_.elements) element->update(queue, time);
    if (crossfade_) {
        for (const auto& element : crossfade_->old_elements) element->update(queue, time);
    }

    // 9.-12. The scene, the old look over it, the dim pass; present.
    const auto& api = gpu::wgpu();
    const gpu::TextureView view(api.wgpuTextureCreateView(frame->texture.get(), nullptr));
    const gpu::CommandEncoder encoder = gpu::create_encoder(context_.gpu->device, "SvgClock Render Encoder");
    // The placement uses the acquired texture's real size, which may differ from configuration_.
    const FacePlacement placement = FacePlacement::of_quad(face_quad_, api.wgpuTextureGetWidth(frame->texture.get()),
                                                           api.wgpuTextureGetHeight(frame->texture.get()));
    draw_scene(encoder, view.get(), *context_.pipelines, clear_colour_, look_.layers, look_.elements, time, placement);
    if (crossfade_ && crossfade_pipeline_) {
        // The old look is drawn into the offscreen texture with the same clear colour, then
        // composited over the new scene at a falling opacity. crossfade_ is only set after
        // crossfade_pipeline_ exists.
        draw_scene(encoder, crossfade_->frame.old_frame.get(), *context_.pipelines, clear_colour_,
                   crossfade_->old_layers, crossfade_->old_elements, time, placement);
        draw_crossfade(encoder, queue, view.get(), *crossfade_pipeline_, crossfade_->frame,
                       crossfade_opacity(now - crossfade_->start, crossfade_->duration));
    }
    // The dim pass comes last, so it darkens the fading old look too.
    if (dim_pipeline_) dim_pipeline_->draw(encoder, view.get(), dim_factor_);
    gpu::submit(queue, encoder);
    context_.target->present();
}

// Only a successful result replaces layers, fitted size and elements. It also marks the full-size
// layers pending, which take_full_size_layers starts later in the same render call.
void SvgClockRenderer::take_resize_preparation() {
    if (!resize_preparation_) return;
    Polled<PreparationMessage> polled = resize_preparation_->try_receive();
    if (std::holds_alternative<NothingYet>(polled)) return;
    resize_preparation_->cancel();
    resize_preparation_.reset();

    // On failure nothing is replaced: the old look and face quad remain, drawn on the resized
    // surface.
    if (std::holds_alternative<ChannelClosed>(polled)) {
        QV_WARN(kTarget, "The clock stays stretched to the new size: {}", "Renderer preparation panicked");
        return;
    }
    PreparationMessage& message = std::get<PreparationMessage>(polled);
    if (!message) {
        QV_WARN(kTarget, "The clock stays stretched to the new size: {}", message.error());
        return;
    }
    PreparedClock& prepared = *message;
    look_.layers = upload_layers(prepared.layer_images);
    look_.fitted_size = prepared.fitted_size;
    look_.elements = std::move(prepared.elements);
    full_size_pending_ = true;
    write_face_quad();
    QV_INFO(kTarget, "Clock prepared for {}x{} in {}", configuration_.width, configuration_.height,
            since(resize_start_, context_.clocks.monotonic()));
}

// A successful restyle swaps in the new layers and elements, fading the old ones out only when
// asked to and when the fitted size is unchanged. It then adopts the new texts and scale and drops
// any full-size work.
void SvgClockRenderer::take_restyle(Instant now) {
    if (!restyle_job_) return;
    Polled<RestyleMessage> polled = restyle_job_->try_receive();
    if (std::holds_alternative<NothingYet>(polled)) return;
    restyle_job_.reset();
    if (std::holds_alternative<ChannelClosed>(polled)) return;
    RestyleMessage& message = std::get<RestyleMessage>(polled);
    if (!message) {
        QV_WARN(kTarget, "The clock keeps its look: {}", message.error());
        return;
    }
    RestyleResult& result = *message;
    // std::exchange installs the new value and returns the old one, which the crossfade can take
    // over.
    std::vector<GpuTexture> old_layers = std::exchange(look_.layers, upload_layers(result.prepared.layer_images));
    ElementRendererList old_elements = std::exchange(look_.elements, std::move(result.prepared.elements));
    // A new fitted size cannot be faded into: the new look replaces the old one at once.
    if (result.fade && result.prepared.fitted_size == look_.fitted_size) {
        start_crossfade(std::move(old_layers), std::move(old_elements), result.fade->duration(), now);
    }
    // When a crossfade took them they are already moved from; otherwise this releases the old look
    // now.
    old_layers.clear();
    old_elements.clear();

    look_.face_text = std::move(result.svg_text);
    look_.layer_texts = std::move(result.layer_texts);
    look_.fitted_size = result.prepared.fitted_size;
    look_.scale = result.scale;
    look_.clock_elements = std::move(result.elements);
    // The restyled layers are at full size already.
    full_size_job_.reset();
    full_size_pending_ = false;
    write_face_quad();
    QV_INFO(kTarget, "New style drawn in {}", since(restyle_start_, context_.clocks.monotonic()));
}

// The crossfade pipeline is built the first time it is needed and reused afterwards. Each
// crossfade gets a new offscreen frame sized to the current configuration.
void SvgClockRenderer::start_crossfade(std::vector<GpuTexture> old_layers, ElementRendererList old_elements,
                                       Duration duration, Instant now) {
    if (!crossfade_pipeline_) {
        crossfade_pipeline_ = CrossfadePipeline::create(context_.gpu->device, configuration_.format);
    }
    // A crossfade still running is replaced: its old look is lost.
    crossfade_.reset();
    crossfade_ = CrossfadeState{std::move(old_layers), std::move(old_elements),
                                CrossfadeFrame::create(context_.gpu->device, *crossfade_pipeline_, configuration_), now,
                                duration};
    QV_DEBUG(kTarget, "The old style fades out in {}", format_duration(duration));
}

void SvgClockRenderer::check_style(const ClockTime& time, Instant now) {
    // update reports a failure, a change, or neither. Neither means there is nothing to do.
    StyleChange change = style_.update(time);
    if (const auto* failed = std::get_if<StyleFailed>(&change)) {
        QV_WARN(kTarget, "The clock keeps its look: {}", failed->error);
        return;
    }
    auto* changed = std::get_if<StyleChanged>(&change);
    if (changed == nullptr) return;
    QV_INFO(kTarget, "The style of the clock changed, drawing it again");
    RestyleJob job;
    job.svg_text = std::move(changed->svg);
    job.layer_texts = std::move(changed->layers);
    job.elements = std::move(changed->elements);
    job.fade = changed->fade;
    // The job is built for the current window size; resize drops it if the size changes before it
    // finishes.
    job.window_width = configuration_.width;
    job.window_height = configuration_.height;
    job.scale = changed->size;
    restyle_job_ = context_.work->start_restyle(std::move(job), context_.preparation_gpu());
    restyle_start_ = now;
}

// In the first part a pending request starts a job for the full face box. In the second part a
// finished job's images replace only the layers, leaving the elements and the face quad as they
// are.
void SvgClockRenderer::take_full_size_layers(Instant now) {
    if (full_size_pending_) {
        full_size_pending_ = false;
        const PixelSize box = face_box_size(configuration_.width, configuration_.height, look_.scale);
        QV_DEBUG(kTarget, "Rendering full size background {}x{}...", box.width, box.height);
        // A running job is dropped before the new one starts, so only the latest box is taken in.
        full_size_job_.reset();
        full_size_job_ = context_.work->start_full_size_layers(look_.layer_texts, box);
        full_size_start_ = now;
    }
    if (!full_size_job_) return;
    Polled<FullSizeLayers> polled = full_size_job_->try_receive();
    if (std::holds_alternative<NothingYet>(polled)) return;
    full_size_job_.reset();
    // A closed channel leaves the preview layers in place.
    if (std::holds_alternative<ChannelClosed>(polled)) return;
    look_.layers = upload_layers(std::get<FullSizeLayers>(polled).layer_images);
    QV_INFO(kTarget, "Full size background ready {} after the preview",
            since(full_size_start_, context_.clocks.monotonic()));
}

// Zero or unchanged sizes are ignored. Otherwise any restyle in flight is abandoned and any
// crossfade ends. The surface is reconfigured, and a preparation of the current look starts for
// the new size.
void SvgClockRenderer::resize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    if (width == configuration_.width && height == configuration_.height) {
        QV_DEBUG(kTarget, "Resize to unchanged size {}x{} - skipped", width, height);
        return;
    }
    if (restyle_job_) {
        // The new look is abandoned; the next style check builds it again for the new size.
        restyle_job_.reset();
        style_.forget_last_values();
    }
    // The crossfade's offscreen frame was sized for the old configuration.
    crossfade_.reset();
    configuration_.width = width;
    configuration_.height = height;
    context_.target->configure(context_.gpu->device, configuration_);
    QV_INFO(kTarget, "Resize to {}x{}, preparing the clock again", width, height);
    full_size_job_.reset();
    // Full-size work for the old box is dropped; a finished resize preparation schedules it again.
    full_size_pending_ = false;
    resize_start_ = context_.clocks.monotonic();
    PreparationHandle handle = context_.work->start_preparation(
        Preparation::create(context_.preparation_gpu(), look_.face_text, look_.layer_texts, look_.clock_elements, width,
                            height, look_.scale));
    // The earlier preparation is cancelled and replaced, so only the result for the latest size is
    // taken in.
    if (resize_preparation_) resize_preparation_->cancel();
    resize_preparation_ = std::move(handle);
}

// Returns no deadline while nothing moves or is pending. Otherwise it returns 16 ms after the last
// frame: a frame at t asks for the next at t + 16 ms.
std::optional<Instant> SvgClockRenderer::next_deadline() const {
    // A pending restyle asks for frames too: its result is taken in as soon as it is there,
    // not at the next one-second tick, which would show the look of the second before.
    bool wants_frames = crossfade_.has_value() || resize_preparation_.has_value() || restyle_job_.has_value();
    for (std::size_t i = 0; !wants_frames && i < look_.elements.size(); ++i) {
        wants_frames = look_.elements[i]->is_animating();
    }
    if (!wants_frames) return std::nullopt;
    return last_frame_ + kFramePeriod;
}

void SvgClockRenderer::set_dim(float factor) {
    dim_factor_ = factor;
    // The dim pipeline is built the first time a dimming factor arrives and is kept afterwards.
    if (dims(factor) && !dim_pipeline_)
        dim_pipeline_ = DimPipeline::create(context_.gpu->device, configuration_.format);
}

// A snapshot of which jobs and pipelines exist, plus the current look's size, scale, configuration
// and last frame time.
SvgClockRendererState SvgClockRenderer::state() const {
    SvgClockRendererState state;
    state.resize_preparing = resize_preparation_.has_value();
    state.restyling = restyle_job_.has_value();
    state.full_size_job = full_size_job_.has_value();
    state.full_size_pending = full_size_pending_;
    state.crossfading = crossfade_.has_value();
    state.has_dim_pipeline = dim_pipeline_.has_value();
    state.has_crossfade_pipeline = crossfade_pipeline_.has_value();
    state.fitted_size = look_.fitted_size;
    state.scale = look_.scale;
    state.configuration = configuration_;
    state.last_frame = last_frame_;
    return state;
}

}  // namespace quarvelin
