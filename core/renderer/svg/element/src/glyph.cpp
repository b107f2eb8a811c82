/*
 * Builds the shared frames of one glyph prefix and draws one glyph element with them.
 * GlyphSet::build counts the frames, takes each cut-out image from the cache or rasterises it,
 * uploads every texture on the device's thread, and records each frame's ink box and the vertical
 * middle of all of them. Fade bind groups for a (from, to) pair are made only when first asked
 * for, under a mutex. GlyphRenderer gets its set through the cache, computes one rect per frame at
 * its resolved position, and makes a vertex buffer for each, plus fade buffers when it fades. Each
 * frame, update picks the frame from the value formula and writes the fade data, and render draws
 * either the fade or the current frame.
 */
#include "quarvelin/renderer/svg/element/glyph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "device_link.hpp"
#include "quarvelin/renderer/gpu/buffers.hpp"
#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/element/sprite.hpp"

namespace quarvelin {

// The fade bind groups of the pairs of frames that were faded between so far. A set of n
// frames has n x n pairs, so they are made when a fade first needs them, not all up front:
// a set of thousands of frames costs nothing more than its textures.
struct PairGroups {
    // Keyed by from * count + to (see pair_bind_group).
    std::unordered_map<std::uint64_t, gpu::BindGroup> groups;
};

// The mutex guards `made`, because pair_bind_group is const and a set is shared by every renderer
// of its prefix.
struct GlyphSet::Pairs {
    explicit Pairs(const PrepareContext& context) : link(context), pipelines(context.pipelines) {}
    element_detail::DeviceLink link;
    // Not owned: pairs are made on the event-loop thread, whose owner keeps the device.
    WGPUDevice device = nullptr;
    std::shared_ptr<const ClockPipelines> pipelines;
    std::mutex mutex;
    gpu::DeviceBound<PairGroups> made;
};

GlyphSet::GlyphSet() = default;
GlyphSet::~GlyphSet() = default;

Result<std::shared_ptr<const GlyphSet>> GlyphSet::build(const PrepareContext& context, std::string_view prefix) {
    std::shared_ptr<GlyphSet> set(new GlyphSet());
    set->prefix_ = std::string(prefix);
    // margin is where the fitted face starts in the window. Example: window 1000x800 and fitted
    // 700x700 give (150, 50).
    set->scale_ = glyph_scale(context.box_size, context.tree.size());
    set->margin_ = CanvasPoint{
        (static_cast<float>(context.window_size.width) - static_cast<float>(context.fitted_size.width)) * 0.5f,
        (static_cast<float>(context.window_size.height) - static_cast<float>(context.fitted_size.height)) * 0.5f};

    auto count = find_frames(context.svg_text, prefix);
    QV_TRY(count);
    std::vector<GlyphImage> images;
    images.reserve(*count);
    for (std::uint32_t n = 0; n < *count; ++n) {
        // Images cut by earlier glyph jobs are removed from the cache; frames without one are
        // rasterised now, so images[n] is always frame n.
        if (auto cached = take_glyph_image(context.glyph_cache, prefix, n)) {
            images.push_back(std::move(*cached));
            continue;
        }
        auto image = rasterize_element_cropped(context.tree, fmt::format("{}_{}", prefix, n), set->scale_);
        QV_TRY(image);
        images.push_back(std::move(image).value());
    }

    auto pairs = std::make_unique<Pairs>(context);
    pairs->device = context.device.get();
    pairs->made = pairs->link.bind(PairGroups{});
    // Sized before the device-thread run so the lambda writes each texture in place by index.
    set->glyph_frames_.resize(images.size());
    auto ran = pairs->link.run([&] {
        for (std::size_t k = 0; k < images.size(); ++k) {
            set->glyph_frames_[k].texture =
                upload_texture(context.device, context.queue, context.device_thread, *context.pipelines,
                               images[k].image, fmt::format("Glyph {} {} Texture", prefix, k));
        }
    });
    QV_TRY(ran);
    // pairs_ is set only after every texture was uploaded.
    set->pairs_ = std::move(pairs);

    // centre_y is the middle of the span covered by all frames' ink boxes. Example: tops 2 and 4
    // with bottoms 20 and 18 give (2 + 20) / 2 = 11.
    float top = std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < images.size(); ++k) {
        GlyphFrame& frame = set->glyph_frames_[k];
        frame.ink_box = images[k].ink_box;
        frame.origin = images[k].origin;
        frame.image_size = PixelSize{images[k].image.width, images[k].image.height};
        top = std::min(top, frame.ink_box.top);
        bottom = std::max(bottom, frame.ink_box.bottom);
    }
    set->centre_y_ = images.empty() ? 0.0f : (top + bottom) * 0.5f;
    return std::shared_ptr<const GlyphSet>(std::move(set));
}

// Returns null before build finished or for an index out of range. Because to < count, each
// ordered pair gets its own key: with 10 frames, 3 to 7 is 37. The lock is held across the
// device-thread run so two callers never make the same group. A failed attempt is not stored, so
// the next call tries again. The returned handle stays owned by the map.
WGPUBindGroup GlyphSet::pair_bind_group(std::uint32_t from, std::uint32_t to) const {
    const std::size_t count = glyph_frames_.size();
    if (!pairs_ || from >= count || to >= count) return nullptr;
    const std::uint64_t key = std::uint64_t{from} * count + to;
    std::lock_guard lock(pairs_->mutex);
    auto& groups = pairs_->made.groups;
    if (const auto found = groups.find(key); found != groups.end()) return found->second.get();

    gpu::BindGroup group;
    const auto made = pairs_->link.run([&] {
        const FadePipeline& fade = pairs_->pipelines->fade;
        // Binding 0 is the frame faded from, 1 the frame faded to and 2 the fade sampler, in the
        // order of fade.digits_layout.
        WGPUBindGroupEntry entries[3]{};
        entries[0].binding = 0;
        entries[0].textureView = glyph_frames_[from].texture.view.get();
        entries[1].binding = 1;
        entries[1].textureView = glyph_frames_[to].texture.view.get();
        entries[2].binding = 2;
        entries[2].sampler = fade.sampler.get();
        const std::string label = fmt::format("{} Fade {} to {}", prefix_, from, to);
        WGPUBindGroupDescriptor descriptor{};
        descriptor.label = gpu::string_view(label);
        descriptor.layout = fade.digits_layout.get();
        descriptor.entryCount = 3;
        descriptor.entries = entries;
        group = gpu::BindGroup(gpu::wgpu().wgpuDeviceCreateBindGroup(pairs_->device, &descriptor));
    });
    if (!made || !group) return nullptr;
    return groups.emplace(key, std::move(group)).first->second.get();
}

std::size_t GlyphSet::pair_bind_group_count() const {
    if (!pairs_) return 0;
    std::lock_guard lock(pairs_->mutex);
    return pairs_->made.groups.size();
}

// ---- GlyphRenderer ------------------------------------------------------------------------

struct GlyphObjects {
    // One buffer per frame, indexed like the set's frames and rects_.
    std::vector<gpu::Buffer> vertex_buffers;
    // The fade resources, present when the element fades.
    gpu::Buffer fade_vertices;
    gpu::Buffer fade_uniform;
    gpu::BindGroup fade_bind_group;
};

struct GlyphRenderer::Gpu {
    gpu::DeviceBound<GlyphObjects> objects;
    std::shared_ptr<const ClockPipelines> pipelines;  // for the fade pipeline
};

// Dereferences glyphs and position without checks; create makes sure both are present.
GlyphRenderer::GlyphRenderer(ClockElement element) : element_(std::move(element)) {
    const Sprite& sprite = std::get<Sprite>(element_.transform);
    value_ = sprite.value_expr;
    prefix_ = sprite.glyphs->prefix;
    marker_ = sprite.glyphs->marker;
    fade_length_ = sprite.glyphs->fade;
    position_ = *sprite.glyphs->position;
}

GlyphRenderer::~GlyphRenderer() = default;

// Fails for anything but a sprite with glyphs, and for one whose marker has no resolved position.
Result<std::unique_ptr<GlyphRenderer>> GlyphRenderer::create(ClockElement element) {
    const auto* sprite = std::get_if<Sprite>(&element.transform);
    if (sprite == nullptr || !sprite->glyphs) {
        return fail(
            fmt::format("GlyphRenderer requires Sprite transform with glyphs, got {}", debug_form(element.transform)));
    }
    if (!sprite->glyphs->position) {
        return fail(fmt::format("Marker '{}' of element '{}' was not resolved", sprite->glyphs->marker, element.id));
    }
    return std::unique_ptr<GlyphRenderer>(new GlyphRenderer(std::move(element)));
}

Result<void> GlyphRenderer::prepare(const PrepareContext& context) {
    // The first renderer of a prefix builds the set while the cache's set lock is held; later ones
    // get the stored set.
    auto set = context.glyph_cache.find_or_build_set(prefix_, [&] { return GlyphSet::build(context, prefix_); });
    QV_TRY(set);
    const GlyphSet& glyphs = **set;

    std::vector<GlyphRect> rects;
    rects.reserve(glyphs.glyph_frames().size());
    for (const GlyphFrame& frame : glyphs.glyph_frames()) {
        rects.push_back(glyph_rect(frame, glyphs.centre_y(), position_, glyphs.scale(), glyphs.margin()));
    }

    const element_detail::DeviceLink link(context);
    auto made = std::make_unique<Gpu>();
    const std::string& id = element_.id;
    auto ran = link.run([&] {
        GlyphObjects objects;
        for (std::size_t k = 0; k < rects.size(); ++k) {
            const GlyphRect& r = rects[k];
            const auto quad =
                pixel_quad(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x) + r.width,
                           static_cast<float>(r.y) + r.height, context.window_size);
            objects.vertex_buffers.push_back(gpu::create_buffer(context.device,
                                                                fmt::format("{} Glyph {} Vertices", id, k),
                                                                WGPUBufferUsage_Vertex, sizeof(quad), &quad));
        }
        // Fade vertices get no data here because update rewrites them with CopyDst for every fade
        // frame.
        if (fade_length_) {
            made->pipelines = context.pipelines;
            objects.fade_vertices =
                gpu::create_buffer(context.device, fmt::format("{} Fade Vertices", id),
                                   WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst, sizeof(std::array<QuadVertex, 4>));
            objects.fade_uniform =
                gpu::create_buffer(context.device, fmt::format("{} Fade Uniform", id),
                                   WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, sizeof(FadeUniform));
            objects.fade_bind_group = gpu::create_uniform_bind_group(context.device, fmt::format("{} Fade", id),
                                                                     context.pipelines->fade.uniform_layout,
                                                                     objects.fade_uniform, sizeof(FadeUniform));
        }
        made->objects = link.bind(std::move(objects));
    });
    QV_TRY(ran);

    // All state is replaced only after every step succeeded, and the fade starts over as not
    // fading.
    rects_ = std::move(rects);
    gpu_ = std::move(made);
    glyph_set_ = std::move(set).value();
    window_size_ = context.window_size;
    fade_ = FadeState{};
    return {};
}

// Does nothing without a value formula. last = count - 1 lets frame_index clamp the value into the
// set's frames; with no set, every value gives frame 0.
void GlyphRenderer::update(const gpu::Queue& queue, const ClockTime& time) {
    if (!value_) return;
    const std::size_t count = glyph_set_ ? glyph_set_->glyph_frames().size() : 0;
    const std::uint32_t last = count == 0 ? 0 : static_cast<std::uint32_t>(count - 1);
    const auto frame_at = [&](const ClockTime& at) { return frame_index(value_->number_at(at), last); };
    const std::uint32_t cur = frame_at(time);

    FadeState fade;
    if (fade_length_) {
        // detect_fade gets a function that samples the frame the formula gives a number of
        // milliseconds before `time`.
        fade = detect_fade([&](std::uint64_t ms) { return frame_at(time_earlier(time, ms)); }, cur,
                           fade_length_->milliseconds);
    }
    // recent_change_ is true only for a formula that reads $millisecond whose frame differs from
    // the one 50 ms earlier.
    recent_change_ = value_->uses_variable("millisecond") && frame_at(time_earlier(time, 50)) != cur;
    fade_ = fade;
    current_ = cur;

    // The GPU is written only while fading with fade resources and with both frames inside rects_.
    if (!fade_.fading || !gpu_ || !gpu_->objects.fade_uniform || fade_.previous >= rects_.size() ||
        cur >= rects_.size()) {
        return;
    }
    const GlyphRect& from = rects_[fade_.previous];
    const GlyphRect& to = rects_[cur];
    fade_uniform_ = FadeUniform{{static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(from.width),
                                 static_cast<float>(from.height)},
                                {static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.width),
                                 static_cast<float>(to.height)},
                                fade_.progress,
                                {0.0f, 0.0f, 0.0f}};
    const auto& api = gpu::wgpu();
    api.wgpuQueueWriteBuffer(queue.get(), gpu_->objects.fade_uniform.get(), 0, &fade_uniform_, sizeof(fade_uniform_));

    // Right and bottom edges are summed in 64 bits and clamped into int32, so x + width cannot
    // overflow. The fade quad covers both rects: (10,10,20,30) and (25,12,20,30) give x from 10 to
    // 45 and y from 10 to 42.
    const auto right = [](const GlyphRect& r) { return static_cast<std::int64_t>(r.x) + r.width; };
    const auto bottom = [](const GlyphRect& r) { return static_cast<std::int64_t>(r.y) + r.height; };
    const auto x0 = static_cast<float>(std::min(from.x, to.x));
    const auto y0 = static_cast<float>(std::min(from.y, to.y));
    const auto x1 =
        static_cast<float>(std::clamp<std::int64_t>(std::max(right(from), right(to)), INT32_MIN, INT32_MAX));
    const auto y1 =
        static_cast<float>(std::clamp<std::int64_t>(std::max(bottom(from), bottom(to)), INT32_MIN, INT32_MAX));
    const auto quad = pixel_quad(x0, y0, x1, y1, window_size_);
    api.wgpuQueueWriteBuffer(queue.get(), gpu_->objects.fade_vertices.get(), 0, quad.data(), sizeof(quad));
    // The pair's bind group is made now, on the event-loop thread, if no fade needed it yet.
    glyph_set_->pair_bind_group(fade_.previous, cur);
}

// Draws nothing until an update has set current_.
void GlyphRenderer::render(WGPURenderPassEncoder pass, const ClockTime&) {
    if (!glyph_set_ || !current_ || !gpu_) return;
    const std::uint32_t cur = *current_;
    const auto& api = gpu::wgpu();
    const std::uint32_t zero_offset = 0;
    // The fade path sets the fade pipeline and leaves it bound, as the interface allows. Group 1
    // takes a dynamic offset of 0.
    if (fade_.fading && gpu_->objects.fade_bind_group) {
        const WGPUBindGroup pair = glyph_set_->pair_bind_group(fade_.previous, cur);
        // When the pair's bind group cannot be made, this frame draws nothing rather than a single
        // frame.
        if (pair == nullptr) return;
        api.wgpuRenderPassEncoderSetPipeline(pass, gpu_->pipelines->fade.pipeline.get());
        api.wgpuRenderPassEncoderSetVertexBuffer(pass, 0, gpu_->objects.fade_vertices.get(), 0, WGPU_WHOLE_SIZE);
        api.wgpuRenderPassEncoderSetBindGroup(pass, 0, pair, 0, nullptr);
        api.wgpuRenderPassEncoderSetBindGroup(pass, 1, gpu_->objects.fade_bind_group.get(), 1, &zero_offset);
        api.wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
        return;
    }
    const auto& frames = glyph_set_->glyph_frames();
    // Without a fade, only the current frame's quad and texture are drawn, after the index checks.
    if (cur >= frames.size() || cur >= gpu_->objects.vertex_buffers.size() || !frames[cur].texture.bind_group) return;
    api.wgpuRenderPassEncoderSetVertexBuffer(pass, 0, gpu_->objects.vertex_buffers[cur].get(), 0, WGPU_WHOLE_SIZE);
    api.wgpuRenderPassEncoderSetBindGroup(pass, 0, frames[cur].texture.bind_group.get(), 0, nullptr);
    api.wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
}

}  // namespace quarvelin
