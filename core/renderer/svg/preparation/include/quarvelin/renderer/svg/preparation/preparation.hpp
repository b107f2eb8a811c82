// The preparation of a face in small steps: the still layers at the preview size, then the
// SVG parsed once, the glyph frames cut out, every element renderer made and prepared, and
// the badge last. One step is one unit of work, so a preparation asked to stop ends soon.
//
// Threads: a Preparation is made on the event-loop thread and then moved to its worker
// (workers.hpp), which alone steps it. The GPU objects the renderers make go through the
// device thread of `PreparationGpu`.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/preparation/hands_ahead.hpp"
#include "quarvelin/renderer/svg/preparation/layers.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/layers.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

// What a preparation makes its renderers with: its own references to the device, queue and
// pipeline set that the event-loop thread also holds, and the device's thread. Dropped on any
// thread, it lets go of the device, queue and pipelines on the device's thread.
class PreparationGpu {
public:
    PreparationGpu() = default;
    PreparationGpu(gpu::Device device, gpu::Queue queue, std::shared_ptr<const ClockPipelines> pipelines,
                   std::shared_ptr<gpu::DeviceThread> device_thread);
    PreparationGpu(PreparationGpu&&) noexcept = default;
    PreparationGpu& operator=(PreparationGpu&& other) noexcept;
    ~PreparationGpu();

    // Another set of references to the same objects (for a second worker).
    PreparationGpu share() const;

    const gpu::Device& device() const { return device_; }
    const gpu::Queue& queue() const { return queue_; }
    const std::shared_ptr<const ClockPipelines>& pipelines() const { return pipelines_; }
    const std::shared_ptr<gpu::DeviceThread>& device_thread() const { return device_thread_; }

private:
    void release() noexcept;

    gpu::Device device_;
    gpu::Queue queue_;
    std::shared_ptr<const ClockPipelines> pipelines_;
    std::shared_ptr<gpu::DeviceThread> device_thread_;
};

// What a finished preparation hands to the event-loop thread.
struct PreparedClock {
    LayerImages layer_images;      // one per layer text, in layer order
    ElementRendererList elements;  // one per clock element, in its order, then the badge
    PixelSize fitted_size;         // the face fitted into its box
};

// The answer of one step: more to do, failed with a finished sentence, or done with the
// product.
struct MoreWork {};
struct StepFailed {
    std::string error;
};
template <class Product>
using StepResult = std::variant<MoreWork, StepFailed, Product>;

// The element half: parse, glyph frames, element renderers, badge. Once draw_parts_ahead is
// called, the turning and circling parts are drawn ahead, side by side, by a few helper
// threads (hands_ahead.hpp); each element step still takes one element in order, waiting for
// its picture while a helper draws it, drawing it itself when no helper has it, and uploads
// it. Dropping the preparation tells the helpers to stop, without waiting for them. Without
// draw_parts_ahead (prepare_elements_blocking) every part is drawn in its step.
class ElementPreparation {
public:
    ElementPreparation(std::string svg_text, std::vector<ClockElement> elements, PixelSize window_size,
                       PixelSize box_size, PixelSize fitted_size);
    ElementPreparation(ElementPreparation&&) noexcept;
    ElementPreparation& operator=(ElementPreparation&&) noexcept;
    ~ElementPreparation();

    // One unit of work, in this order: parse the text and list the glyph jobs; one glyph job;
    // one element renderer made and prepared; the badge, which ends it with the list.
    StepResult<ElementRendererList> step(const PreparationGpu& gpu);

    // Starts the helpers that draw the turning and circling parts ahead (helpers_for), unless
    // they were started already or an element step was made. Needs no GPU. `work` is what
    // each helper does (tests stand in for it).
    void draw_parts_ahead(HelperWork work = HelperWork::real());

    bool parsed() const { return tree_.has_value(); }
    std::size_t waiting_glyph_jobs() const { return glyph_jobs_.size(); }
    std::size_t waiting_elements() const { return pending_.size(); }
    std::size_t renderers_made() const { return renderers_.size(); }
    // The helpers started for this preparation, and the pictures they have finished so far
    // (both 0 once the element steps are done).
    std::size_t helpers() const { return hands_ahead_ ? hands_ahead_->helpers() : 0; }
    std::size_t parts_drawn_ahead() const { return hands_ahead_ ? hands_ahead_->drawn() : 0; }
    const GlyphSetCache& glyph_cache() const { return *glyph_cache_; }

private:
    std::string svg_text_;
    std::deque<GlyphJob> glyph_jobs_;
    std::deque<ClockElement> pending_;
    ElementRendererList renderers_;
    std::optional<RenderTree> tree_;
    PixelSize window_size_;
    PixelSize box_size_;
    PixelSize fitted_size_;
    std::unique_ptr<GlyphSetCache> glyph_cache_;
    // The helpers drawing the parts ahead, once started; the index of the next element.
    std::unique_ptr<HandsAhead> hands_ahead_;
    bool drawing_ahead_ = false;
    std::size_t next_element_ = 0;
};

// How many helper threads draw parts ahead for `parts` parts of a face text of `text_bytes`
// bytes on a machine of `cores` cores (0: unknown): none for fewer than two parts or for a text
// above kMaxTextDrawnAhead, else at most four and at most half the cores, at least one. Each
// helper parses the whole text into a tree of its own: above a few hundred kilobytes those
// parses cost more time than the parts drawn side by side gain, and some 60 MiB of memory per
// helper for each MiB of text.
inline constexpr std::size_t kMaxTextDrawnAhead = std::size_t{128} << 10;
std::size_t helpers_for(std::size_t parts, std::size_t text_bytes, unsigned cores);

class Preparation {
public:
    // Copies what it needs. The box is the window times `scale` (face_box_size), the preview
    // a third of it (preview_size), the fitted size that of layer 0 in the box.
    static Preparation create(PreparationGpu gpu, std::string_view svg_text, const LayerList& layer_texts,
                              const std::vector<ClockElement>& elements, std::uint32_t window_width,
                              std::uint32_t window_height, float scale);

    // One layer at the preview size per step while layers wait, then the element steps; the
    // parts drawn ahead are started with the first step, beside the layers.
    // A present layer that gives no image fails the preparation with the rasteriser's text.
    StepResult<PreparedClock> step();

    PixelSize preview_size() const { return preview_size_; }
    PixelSize box_size() const { return box_size_; }
    PixelSize fitted_size() const { return fitted_size_; }
    std::size_t layers_made() const { return layer_images_.size(); }
    const ElementPreparation& element_preparation() const { return element_preparation_; }

private:
    Preparation(LayerList layer_texts, ElementPreparation element_preparation, PreparationGpu gpu,
                PixelSize preview_size, PixelSize box_size, PixelSize fitted_size);

    // First, so that it is let go of last: after everything made with it.
    PreparationGpu gpu_;
    LayerList layer_texts_;
    LayerImages layer_images_;
    ElementPreparation element_preparation_;
    PixelSize preview_size_;
    PixelSize box_size_;
    PixelSize fitted_size_;
};

// All element renderers at once, asking `cancelled` before the first step and after every
// step that leaves work ("Preparation cancelled").
Result<ElementRendererList> prepare_elements_blocking(const PreparationGpu& gpu, std::string_view svg_text,
                                                      const std::vector<ClockElement>& elements, PixelSize window_size,
                                                      PixelSize box_size, PixelSize fitted_size,
                                                      const std::function<bool()>& cancelled);

}  // namespace quarvelin
