/*
 * Drives a clock's preparation in small steps, one bounded piece of work per call.
 * Preparation::step rasterizes one preview layer per call, then forwards to
 * ElementPreparation::step. That step parses the SVG and collects glyph jobs on its first call,
 * then renders one glyph job per call, then prepares one element per call, and ends with a badge.
 * Rotating parts may be drawn ahead on helper threads, and a step takes that picture by element
 * index or else draws the part itself. PreparationGpu carries shared GPU handles that go back to
 * their device thread when released. prepare_elements_blocking loops over the same element steps
 * with a cancel check.
 */
#include "quarvelin/renderer/svg/preparation/preparation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "quarvelin/renderer/svg/element/hand.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/timing/duration.hpp"
#include "release_gpu.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kTarget = "quarvelin_core::renderer::svg::preparation";

}  // namespace

// ---- PreparationGpu -----------------------------------------------------------------------

PreparationGpu::PreparationGpu(gpu::Device device, gpu::Queue queue, std::shared_ptr<const ClockPipelines> pipelines,
                               std::shared_ptr<gpu::DeviceThread> device_thread)
    : device_(std::move(device)),
      queue_(std::move(queue)),
      pipelines_(std::move(pipelines)),
      device_thread_(std::move(device_thread)) {}

// The handles this object held are released first, so they reach their device thread before they
// are overwritten.
PreparationGpu& PreparationGpu::operator=(PreparationGpu&& other) noexcept {
    if (this != &other) {
        release();
        device_ = std::move(other.device_);
        queue_ = std::move(other.queue_);
        pipelines_ = std::move(other.pipelines_);
        device_thread_ = std::move(other.device_thread_);
    }
    return *this;
}

PreparationGpu::~PreparationGpu() { release(); }

PreparationGpu PreparationGpu::share() const {
    // The copy gets its own shares of the device and the queue, and the same pipelines and device
    // thread.
    return PreparationGpu(device_.share(), queue_.share(), pipelines_, device_thread_);
}

void PreparationGpu::release() noexcept {
    preparation_detail::release_on_device_thread(device_thread_, std::move(device_), std::move(queue_),
                                                 std::move(pipelines_));
    // release moves every handle out, so a second call, such as the destructor after a
    // move-assignment, hands over nothing.
    device_thread_.reset();
}

// ---- Parts drawn ahead --------------------------------------------------------------------

std::size_t helpers_for(std::size_t parts, std::size_t text_bytes, unsigned cores) {
    // There are no helpers for fewer than two parts, or for a text larger than kMaxTextDrawnAhead.
    if (parts < 2 || text_bytes > kMaxTextDrawnAhead) return 0;
    // Half the cores, at least one, or two when the core count is unknown (0).
    const std::size_t by_cores = cores == 0 ? 2 : std::max<std::size_t>(1, cores / 2);
    // The count is capped by the parts and by 4. For example, 3 parts on 16 cores gives min(3, 8,
    // 4) = 3, and 10 parts on 2 cores gives 1.
    return std::min({parts, by_cores, std::size_t{4}});
}

// ---- ElementPreparation -------------------------------------------------------------------

ElementPreparation::ElementPreparation(std::string svg_text, std::vector<ClockElement> elements, PixelSize window_size,
                                       PixelSize box_size, PixelSize fitted_size)
    : svg_text_(std::move(svg_text)),
      pending_(std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end())),
      window_size_(window_size),
      box_size_(box_size),
      fitted_size_(fitted_size),
      glyph_cache_(std::make_unique<GlyphSetCache>()) {}

ElementPreparation::ElementPreparation(ElementPreparation&&) noexcept = default;
ElementPreparation& ElementPreparation::operator=(ElementPreparation&&) noexcept = default;
ElementPreparation::~ElementPreparation() = default;

StepResult<ElementRendererList> ElementPreparation::step(const PreparationGpu& gpu) {
    // The first call only parses and collects glyph jobs, then returns MoreWork, so that call
    // stays bounded like the others.
    if (!tree_) {
        Result<RenderTree> tree = parse_svg_tree(svg_text_);
        if (!tree) return StepFailed{fmt::format("Failed to parse SVG: {}", tree.error())};
        Result<std::vector<GlyphJob>> jobs = collect_glyph_jobs(svg_text_, pending_);
        if (!jobs) return StepFailed{std::move(jobs).error()};
        glyph_jobs_.assign(std::make_move_iterator(jobs->begin()), std::make_move_iterator(jobs->end()));
        // The moving parts are drawn alone from one document where that can be.
        std::vector<std::string> ids;
        for (const ClockElement& element : pending_) ids.push_back(element.id);
        // Isolating the pending element ids together mirrors the helpers' own trees, so a picture
        // drawn ahead matches one drawn here.
        tree->isolate_together(ids);
        tree_.emplace(std::move(*tree));
        return MoreWork{};
    }

    // The context borrows tree_ and glyph_cache_ only for this call.
    const PrepareContext context{gpu.device(),  gpu.queue(),  gpu.pipelines(), svg_text_,    *tree_,
                                 *glyph_cache_, window_size_, box_size_,       fitted_size_, gpu.device_thread()};

    // Every glyph job runs, one per call, before any element is prepared.
    if (!glyph_jobs_.empty()) {
        const GlyphJob job = std::move(glyph_jobs_.front());
        glyph_jobs_.pop_front();
        Result<void> done = render_glyph_job(context, job);
        if (!done) return StepFailed{std::move(done).error()};
        return MoreWork{};
    }

    if (!pending_.empty()) {
        const auto start = std::chrono::steady_clock::now();
        // This index is the element's position in pending_ when draw_parts_ahead built its
        // PartAhead entries. That holds because draw_parts_ahead only runs before the first
        // element is taken.
        const std::size_t index = next_element_++;
        ClockElement element = std::move(pending_.front());
        pending_.pop_front();
        const std::string id = element.id;
        // take waits while a helper is drawing this part. It gives nullopt when the part is not
        // drawn ahead or when its helper failed, and either way the part is left to this step.
        std::optional<Result<HandImage>> drawn = hands_ahead_ ? hands_ahead_->take(index) : std::nullopt;
        Result<std::unique_ptr<ElementRenderer>> renderer = create_element_renderer(std::move(element));
        if (!renderer) return StepFailed{std::move(renderer).error()};
        Result<void> prepared = {};
        auto* hand = dynamic_cast<HandRenderer*>(renderer->get());
        // A ready picture is used only by a HandRenderer; otherwise the renderer draws for itself.
        // A picture whose helper draw returned an error fails the step.
        if (drawn && hand != nullptr) {
            if (!*drawn) return StepFailed{std::move(*drawn).error()};
            prepared = hand->prepare(context, std::move(*drawn).value());
        } else {
            prepared = (*renderer)->prepare(context);
        }
        if (!prepared) return StepFailed{std::move(prepared).error()};
        renderers_.push_back(std::move(*renderer));
        QV_DEBUG(kTarget, "  Element '{}' prepared in {}", id,
                 format_duration(Duration::from_chrono(std::chrono::steady_clock::now() - start)));
        return MoreWork{};
    }

    // Dropping the helpers sets their stop flag through the destructor. Helpers still running keep
    // their own reference to the shared state.
    hands_ahead_.reset();
    std::unique_ptr<ElementRenderer> badge = create_badge_renderer();
    Result<void> prepared = badge->prepare(context);
    if (!prepared) return StepFailed{std::move(prepared).error()};
    renderers_.push_back(std::move(badge));
    // The badge is always last, and the exchange leaves renderers_ empty.
    return std::exchange(renderers_, ElementRendererList{});
}

void ElementPreparation::draw_parts_ahead(HelperWork work) {
    // Runs at most once, and only before any element has been taken, because the part indices are
    // positions in pending_.
    if (drawing_ahead_ || next_element_ > 0) return;
    drawing_ahead_ = true;
    std::vector<PartAhead> parts;
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        // Only elements with a Rotate transform are drawn ahead. For example, pending_ of [Rotate,
        // other, Rotate] gives parts 0 and 2.
        if (std::holds_alternative<Rotate>(pending_[k].transform)) parts.push_back(PartAhead{k, pending_[k].id});
    }
    const std::size_t helpers = helpers_for(parts.size(), svg_text_.size(), std::thread::hardware_concurrency());
    // With no helpers, hands_ahead_ stays null and each element is drawn in its own step.
    if (helpers == 0) return;
    hands_ahead_ = std::make_unique<HandsAhead>(svg_text_, std::move(parts), box_size_, helpers, std::move(work));
}

// ---- Preparation --------------------------------------------------------------------------

Preparation::Preparation(LayerList layer_texts, ElementPreparation element_preparation, PreparationGpu gpu,
                         PixelSize preview_size, PixelSize box_size, PixelSize fitted_size)
    : gpu_(std::move(gpu)),
      layer_texts_(std::move(layer_texts)),
      element_preparation_(std::move(element_preparation)),
      preview_size_(preview_size),
      box_size_(box_size),
      fitted_size_(fitted_size) {}

Preparation Preparation::create(PreparationGpu gpu, std::string_view svg_text, const LayerList& layer_texts,
                                const std::vector<ClockElement>& elements, std::uint32_t window_width,
                                std::uint32_t window_height, float scale) {
    // The element box is the full face box, while the preview layers are rasterized at a third of
    // it.
    const PixelSize box = face_box_size(window_width, window_height, scale);
    const PixelSize fitted = fitted_face_size(layer_texts, box.width, box.height);
    QV_DEBUG(kTarget, "Preparing the clock for {}x{}...", window_width, window_height);
    ElementPreparation element_preparation(std::string(svg_text), elements, PixelSize{window_width, window_height}, box,
                                           fitted);
    return Preparation(layer_texts, std::move(element_preparation), std::move(gpu), quarvelin::preview_size(box), box,
                       fitted);
}

StepResult<PreparedClock> Preparation::step() {
    // Called on every step, and the guard makes repeat calls do nothing. Helpers therefore start
    // on the first step and draw while this thread rasterizes the layers.
    element_preparation_.draw_parts_ahead();
    // layer_images_.size() is the cursor, so one preview layer is rasterized per call.
    if (layer_images_.size() < layer_texts_.size()) {
        const std::optional<std::string>& text = layer_texts_[layer_images_.size()];
        if (!text) {
            layer_images_.emplace_back();
            return MoreWork{};
        }
        Result<RasterImage> image = rasterize_svg(*text, preview_size_.width, preview_size_.height);
        if (!image) return StepFailed{std::move(image).error()};
        layer_images_.emplace_back(std::move(*image));
        return MoreWork{};
    }
    StepResult<ElementRendererList> elements = element_preparation_.step(gpu_);
    if (auto* failed = std::get_if<StepFailed>(&elements)) return std::move(*failed);
    if (auto* renderers = std::get_if<ElementRendererList>(&elements)) {
        // Only a finished element list completes the clock, and the layer images are moved out
        // with it.
        return PreparedClock{std::exchange(layer_images_, LayerImages{}), std::move(*renderers), fitted_size_};
    }
    return MoreWork{};
}

// ---- prepare_elements_blocking ------------------------------------------------------------

Result<ElementRendererList> prepare_elements_blocking(const PreparationGpu& gpu, std::string_view svg_text,
                                                      const std::vector<ClockElement>& elements, PixelSize window_size,
                                                      PixelSize box_size, PixelSize fitted_size,
                                                      const std::function<bool()>& cancelled) {
    ElementPreparation preparation(std::string(svg_text), elements, window_size, box_size, fitted_size);
    // Cancellation is checked before the first step and after each step that asks for more, so a
    // step that finishes returns its result even if cancel was requested during it.
    if (cancelled()) return fail("Preparation cancelled");
    for (;;) {
        StepResult<ElementRendererList> step = preparation.step(gpu);
        if (auto* failed = std::get_if<StepFailed>(&step)) return fail(std::move(failed->error));
        if (auto* renderers = std::get_if<ElementRendererList>(&step)) return std::move(*renderers);
        if (cancelled()) return fail("Preparation cancelled");
    }
}

}  // namespace quarvelin
