// The interface every drawn part of a face implements (hands, sprites, glyph digits and the
// badge), and what a renderer is prepared with.
//
// Threads: a renderer is made and prepared on a preparation worker, then the whole list moves
// to the event-loop thread, which alone calls update, render and is_animating. A renderer is
// used by one thread at a time. Every GPU object a renderer makes or lets go of is made or let
// go of on the GPU device's own thread (through the device thread of the context), so a
// renderer may be dropped on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "quarvelin/metadata/formula/clock_time.hpp"
#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

class GlyphSetCache;

// Lent to `ElementRenderer::prepare` for the duration of the call.
struct PrepareContext {
    const gpu::Device& device;
    const gpu::Queue& queue;
    // Shared, read-only: bind group layouts, the face quad and the fade pipeline group.
    const std::shared_ptr<const ClockPipelines>& pipelines;
    // The face's SVG text as this preparation draws it, and that text parsed once.
    std::string_view svg_text;
    const RenderTree& tree;
    // Glyph images and glyph sets of this preparation.
    GlyphSetCache& glyph_cache;
    // The window (surface) in pixels; the box the face may fill (window times the face size
    // fraction, rounded, each side at least 1); the face fitted into the box.
    PixelSize window_size;
    PixelSize box_size;
    PixelSize fitted_size;
    // Where GPU objects of `device` are made and let go of (Dawn over OpenGL ES binds its
    // context to one thread). Renderers keep a share of it to release what they hold.
    const std::shared_ptr<gpu::DeviceThread>& device_thread;
};

class ElementRenderer {
public:
    virtual ~ElementRenderer() = default;

    // Rasterises and uploads what the part needs. May be called again: what an earlier call
    // made is replaced only once everything new exists. Runs on a preparation worker.
    virtual Result<void> prepare(const PrepareContext& context) = 0;
    // Evaluates the part's formulas for the frame's time and writes its uniforms. Called for
    // every frame before render; does nothing before prepare.
    virtual void update(const gpu::Queue& queue, const ClockTime& time) = 0;
    // Records the part's draw. The caller has set the face quad, the index buffer and the
    // pipeline that uses_dynamic_pipeline selects; a renderer that binds a vertex buffer or
    // pipeline of its own leaves it bound. Draws nothing before prepare.
    virtual void render(WGPURenderPassEncoder pass, const ClockTime& time) = 0;
    // Where on the face quad the part's draw of the last update can change anything; the
    // caller may leave out every pixel outside it. None: anywhere in the target (a part that
    // draws outside the face quad, like the badge, or one that does not know).
    virtual std::optional<FaceRegion> draw_region() const { return std::nullopt; }
    // True while the part wants a frame every 16 ms.
    virtual bool is_animating() const = 0;
    // False: drawn with the static pipeline (index 0); true: with the dynamic one (index 1).
    virtual bool uses_dynamic_pipeline() const = 0;
};

// Renderers in drawing order, the badge last.
using ElementRendererList = std::vector<std::unique_ptr<ElementRenderer>>;

}  // namespace quarvelin
