// The clock of a prepared face on the GPU. Each frame takes in what background work
// finished (a preparation for a new window size, the still layers at full size, a new
// style), asks the face's style whether it changed, and draws the still layers and the
// moving parts in their order, the old look fading out during a crossfade, the dim pass,
// and presents. It never waits for a worker: every channel is asked without waiting, once
// per frame.
//
// Threads: every operation runs on the event-loop thread, which is also the GPU device's
// thread; the GPU work that workers hand over is run at the top of every frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvelin/metadata/style.hpp"
#include "quarvelin/renderer/clock_renderer.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/clocks.hpp"
#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"
#include "quarvelin/renderer/svg/renderer/background_work.hpp"
#include "quarvelin/renderer/svg/renderer/crossfade.hpp"
#include "quarvelin/renderer/svg/renderer/dim.hpp"

namespace quarvelin {

// What both states of a GPU clock share: the GPU (device, queue and the device's thread),
// where the frames go, the pipeline set, the clocks and how background work is started.
struct RendererContext {
    std::shared_ptr<const gpu::Gpu> gpu;
    std::shared_ptr<FrameTarget> target;
    std::shared_ptr<const ClockPipelines> pipelines;
    Clocks clocks;
    std::shared_ptr<BackgroundWork> work;

    // A worker's own references to the device, queue, pipelines and device thread.
    PreparationGpu preparation_gpu() const;
};

// A look of the face: its texts and elements and what is drawn of them.
struct ClockLook {
    std::string face_text;
    LayerList layer_texts;
    std::vector<ClockElement> clock_elements;
    std::vector<GpuTexture> layers;  // one per layer text; one without texture is not drawn
    ElementRendererList elements;    // one per clock element, then the badge
    PixelSize fitted_size;
    float scale = 1.0f;
};

// The old look while it fades out.
struct CrossfadeState {
    std::vector<GpuTexture> old_layers;
    ElementRendererList old_elements;
    CrossfadeFrame frame;
    Instant start;
    Duration duration;
};

// What a test or the log may want to know about the renderer's state.
struct SvgClockRendererState {
    bool resize_preparing = false;
    bool restyling = false;
    bool full_size_job = false;
    bool full_size_pending = false;
    bool crossfading = false;
    bool has_dim_pipeline = false;
    bool has_crossfade_pipeline = false;
    PixelSize fitted_size;
    float scale = 1.0f;
    SurfaceConfiguration configuration;
    Instant last_frame;
};

// Where the face quad lies in a target of width x height pixels: its rectangle in pixels.
struct FacePlacement {
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    // The face quad of `quad` (centred_quad) in a target of the given size.
    static FacePlacement of_quad(const std::array<QuadVertex, 4>& quad, std::uint32_t target_width,
                                 std::uint32_t target_height);
    // The pixels of the target that a region of the face covers, with a pixel to spare on
    // each side, within the target: x, y, width, height.
    std::array<std::uint32_t, 4> scissor(const FaceRegion& region) const;
};

// Records one render pass into `view`: cleared to `clear`, then layer 0, element 0, layer 1,
// element 1, ... (layers beyond the elements are not drawn). With a placement, each draw is
// held to the pixels where it can change anything (the layer's painted region, the element's
// draw region when it tells one) and a layer that paints nothing is left out: the pixels are the same, the
// fragments far fewer.
void draw_scene(const gpu::CommandEncoder& encoder, WGPUTextureView view, const ClockPipelines& pipelines,
                const WGPUColor& clear, const std::vector<GpuTexture>& layers, const ElementRendererList& elements,
                const ClockTime& time, const std::optional<FacePlacement>& placement = std::nullopt);

class SvgClockRenderer final : public ClockRenderer {
public:
    // Ready to draw `look` (the face quad is written for its fitted size); the full-size
    // layers are asked for at the first frame. Last frame and the start instants are now.
    SvgClockRenderer(RendererContext context, SurfaceConfiguration configuration, WGPUColor clear_colour,
                     ClockStyle style, ClockLook look);
    ~SvgClockRenderer() override;
    SvgClockRenderer(const SvgClockRenderer&) = delete;
    SvgClockRenderer& operator=(const SvgClockRenderer&) = delete;

    void render(const ClockTime& time) override;
    // A zero side is ignored, the current size only logged; any other size configures the
    // target again and prepares the face anew, drawing the current look stretched meanwhile.
    void resize(std::uint32_t width, std::uint32_t height) override;
    // The last frame + 16 ms while a crossfade runs, a resize preparation or a restyle is
    // pending or an element animates; otherwise none.
    std::optional<Instant> next_deadline() const override;
    // Makes the dim pipeline the first time the factor dims (below 1, or not a number).
    void set_dim(float factor) override;

    SvgClockRendererState state() const;
    const std::vector<GpuTexture>& layers() const { return look_.layers; }
    const ElementRendererList& elements() const { return look_.elements; }
    // Where the work of other threads waits for this thread (for a waker that wakes the loop).
    const std::shared_ptr<gpu::DeviceThread>& device_thread() const { return context_.gpu->device_thread; }
    // The GPU, target and pipelines it draws with (tests and benchmarks read frames back).
    const RendererContext& context() const { return context_; }

private:
    void take_resize_preparation();
    void take_restyle(Instant now);
    void check_style(const ClockTime& time, Instant now);
    void take_full_size_layers(Instant now);
    void start_crossfade(std::vector<GpuTexture> old_layers, ElementRendererList old_elements, Duration duration,
                         Instant now);
    std::vector<GpuTexture> upload_layers(const LayerImages& images) const;
    void write_face_quad();

    RendererContext context_;
    SurfaceConfiguration configuration_;
    WGPUColor clear_colour_;
    ClockStyle style_;
    ClockLook look_;

    std::optional<PreparationHandle> resize_preparation_;
    std::optional<OneShotReceiver<FullSizeLayers>> full_size_job_;
    std::optional<OneShotReceiver<RestyleMessage>> restyle_job_;
    std::optional<CrossfadeState> crossfade_;
    std::optional<CrossfadePipeline> crossfade_pipeline_;
    std::optional<DimPipeline> dim_pipeline_;

    // The face quad as last written (it stays while a resized window is stretched).
    std::array<QuadVertex, 4> face_quad_{};

    Instant resize_start_;
    Instant full_size_start_;
    Instant restyle_start_;
    Instant last_frame_;
    float dim_factor_ = 1.0f;
    bool full_size_pending_ = true;
};

}  // namespace quarvelin
