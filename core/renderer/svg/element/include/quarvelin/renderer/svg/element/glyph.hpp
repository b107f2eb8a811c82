// The renderer of a sprite with glyphs (a digit of a digital clock, say): the frames of its
// glyph set are cut out of the drawing once per preparation and drawn centred on the sprite's
// marker; when the shown frame changes, the old one fades into the new one.
//
// Threads: a GlyphSet is built on a preparation worker and afterwards read by the event-loop
// thread only; the fade bind group of a pair of frames is made there the first time a fade
// needs it (a set of n frames has n x n pairs; most are never faded between).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/svg/element/glyph_cache.hpp"
#include "quarvelin/renderer/svg/element/interface.hpp"

namespace quarvelin {

// ---- Time and frames ------------------------------------------------------------------------

inline constexpr std::uint64_t kMillisPerDay = 86'400'000;

// Milliseconds since midnight.
std::uint64_t time_of_day_ms(const ClockTime& time);
// The moment `ms` milliseconds before `time`; before midnight the date moves back.
ClockTime time_earlier(const ClockTime& time, std::uint64_t ms);

// Where a fade stands.
struct FadeState {
    bool fading = false;
    std::uint32_t previous = 0;  // the frame faded from
    float progress = 0.0f;       // share of the new frame
    friend bool operator==(const FadeState&, const FadeState&) = default;
};

// The fade of a change to `current`: `frame_earlier(d)` is the frame d ms before now. The
// moment of the change is found by bisection over whole milliseconds within `fade_ms`.
FadeState detect_fade(const std::function<std::uint32_t(std::uint64_t)>& frame_earlier, std::uint32_t current,
                      std::uint64_t fade_ms);

// ---- Placement --------------------------------------------------------------------------------

// A rectangle in window pixels.
struct GlyphRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const GlyphRect&, const GlyphRect&) = default;
};

// The quad of the pixel rectangle (x0, y0)-(x1, y1) in a window: bottom-left, bottom-right,
// top-right, top-left, with the texture's corners.
std::array<QuadVertex, 4> pixel_quad(float x0, float y0, float x1, float y1, PixelSize window);

// One frame of a glyph set.
struct GlyphFrame {
    CanvasBox ink_box;   // canvas units: pixels with alpha 16 or more
    CanvasPoint origin;  // canvas units: where the image's top-left pixel belongs
    PixelSize image_size;
    GpuTexture texture;
};

// Where a frame is drawn: centred across on the marker by its own ink, at the vertical
// position all frames of the set share.
GlyphRect glyph_rect(const GlyphFrame& frame, float centre_y, Point position, float scale, CanvasPoint margin);

// The cut-out frames of one prefix, shared by every glyph renderer of that prefix.
class GlyphSet {
public:
    // Builds the set from the cut-out images (taken from the cache, or cut out now): uploads
    // the textures "Glyph {prefix} {k} Texture" in one call on the device's thread.
    static Result<std::shared_ptr<const GlyphSet>> build(const PrepareContext& context, std::string_view prefix);
    ~GlyphSet();

    const std::string& prefix() const { return prefix_; }
    const std::vector<GlyphFrame>& glyph_frames() const { return glyph_frames_; }
    float centre_y() const { return centre_y_; }
    CanvasPoint margin() const { return margin_; }
    float scale() const { return scale_; }

    // The fade bind group "{prefix} Fade {from} to {to}" (from's texture, to's texture, the
    // fade sampler), made on first use; null outside the set. Event-loop thread only.
    WGPUBindGroup pair_bind_group(std::uint32_t from, std::uint32_t to) const;
    // How many pair bind groups exist so far.
    std::size_t pair_bind_group_count() const;

private:
    struct Pairs;
    GlyphSet();
    std::string prefix_;
    std::vector<GlyphFrame> glyph_frames_;
    float centre_y_ = 0.0f;
    CanvasPoint margin_;
    float scale_ = 1.0f;
    std::unique_ptr<Pairs> pairs_;
};

// The scale that fits the document into the box (min of the two sides; the width's when the
// minimum is not a number).
float glyph_scale(PixelSize box, CanvasSize document);

class GlyphRenderer final : public ElementRenderer {
public:
    // Errors: "GlyphRenderer requires Sprite transform with glyphs, got {debug form}",
    // "Marker '{}' of element '{}' was not resolved".
    static Result<std::unique_ptr<GlyphRenderer>> create(ClockElement element);
    ~GlyphRenderer() override;

    // Shares or builds the glyph set of the prefix, places every frame, and makes the vertex
    // buffers "{id} Glyph {k} Vertices" and, with a fade, "{id} Fade Vertices", "{id} Fade
    // Uniform" and the bind group "{id} Fade", in one call on the device's thread.
    Result<void> prepare(const PrepareContext& context) override;
    // Picks the frame, finds a running fade and writes its uniform and quad.
    void update(const gpu::Queue& queue, const ClockTime& time) override;
    void render(WGPURenderPassEncoder pass, const ClockTime& time) override;
    // A fade runs, or the frame changed within the last 50 ms of a formula that reads
    // $millisecond.
    bool is_animating() const override { return fade_.fading || recent_change_; }
    bool uses_dynamic_pipeline() const override { return false; }

    std::optional<std::uint32_t> current() const { return current_; }
    const FadeState& fade_state() const { return fade_; }
    const std::vector<GlyphRect>& rects() const { return rects_; }
    const std::shared_ptr<const GlyphSet>& glyph_set() const { return glyph_set_; }
    // The fade uniform of the last update that wrote one.
    const FadeUniform& fade_uniform() const { return fade_uniform_; }

private:
    explicit GlyphRenderer(ClockElement element);
    struct Gpu;
    ClockElement element_;
    std::optional<ValueExpression> value_;
    std::string prefix_;
    std::string marker_;
    std::optional<Fade> fade_length_;
    Point position_;
    std::vector<GlyphRect> rects_;
    std::optional<std::uint32_t> current_;
    std::shared_ptr<const GlyphSet> glyph_set_;
    PixelSize window_size_;
    FadeState fade_;
    bool recent_change_ = false;
    FadeUniform fade_uniform_{};
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace quarvelin
