// The renderer of a turning or circling part (a `Rotate` element): the part is drawn alone, in
// place, on a face-sized canvas once; only its painted box (with a transparent texel round it)
// is kept as its texture. Every frame only a 48-byte map is written; the dynamic shader moves
// the texture coordinates, and the draw is held to where the moved box lies. The maths is kept
// in plain functions (32-bit floats).
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/svg/element/interface.hpp"

namespace quarvelin {

// A 2-D affine map of points in document units (x to the right, y downwards):
// (x, y) -> (xx x + xy y + x0, yx x + yy y + y0).
struct HandMap {
    float xx = 1.0f;
    float yx = 0.0f;
    float xy = 0.0f;
    float yy = 1.0f;
    float x0 = 0.0f;
    float y0 = 0.0f;

    Point apply(Point p) const;
    // First `inner`, then this map.
    HandMap after(const HandMap& inner) const;
};

// One step of a part's motion with its angle for the frame, in degrees (positive turns
// clockwise on the screen).
struct MotionStep {
    float angle = 0.0f;
    std::optional<Point> center;       // none: the middle of the document
    std::optional<Point> vembo_point;  // with one, the step only carries that point round
    bool absolute_angle = false;       // keep the own angle, only the centre rides along
};

// Where each point of the unmoved drawing is drawn. `steps` are the part's own step first,
// then its carriers, nearest first; they are applied from the outermost carrier down.
HandMap hand_map(const std::vector<MotionStep>& steps, CanvasSize document);

// The dynamic shader's uniform for a map: the inverse map in texture coordinates. A map that
// cannot be inverted (|det| <= 2^-36) or whose inverse is not finite gives the identity.
TransformUniform hand_uniform(const HandMap& map, CanvasSize document);

// The map of `uniform`, made for the whole face-sized texture, for a texture holding only
// `box` of it (width x height texels): the same texels are sampled at every point.
TransformUniform cropped_uniform(const TransformUniform& uniform, const TexelBox& box, std::uint32_t width,
                                 std::uint32_t height);

// Where on the face quad `uniform` shows the texels of `box` of a width x height texture: the
// smallest region holding the box moved back through the map. The whole face when the map
// cannot be inverted.
FaceRegion shown_region(const TransformUniform& uniform, const TexelBox& box, std::uint32_t width,
                        std::uint32_t height);

// The motion list of a part: its own step first (with its vembo point and its carrier's
// absolute_angle), then its carrier chain, nearest parent first.
std::vector<Motion> hand_motions(const ClockElement& element);

// A part drawn alone, in place, on a canvas of the face's fitted size, and only its painted
// box kept (with a transparent texel round it where the canvas goes on): what a hand renderer
// uploads.
struct HandImage {
    RasterImage part;
    TexelBox box;
    std::uint32_t canvas_width = 0;
    std::uint32_t canvas_height = 0;
};

// Draws the group `id` of the tree for a face box of `box_size`; the rasteriser's errors
// unchanged. Needs no GPU: safe on any thread that has the tree to itself.
Result<HandImage> draw_hand(const RenderTree& tree, std::string_view id, PixelSize box_size);

class HandRenderer final : public ElementRenderer {
public:
    // Fails with "HandRenderer requires Rotate transform, got {debug form}" for a sprite.
    static Result<std::unique_ptr<HandRenderer>> create(ClockElement element);
    ~HandRenderer() override;

    // Rasterises the group in place at the box size, uploads its painted box as "{id} Texture",
    // and makes the "{id} Transform Buffer" with its "{id} Transform Bind Group".
    Result<void> prepare(const PrepareContext& context) override;
    // The same with the image drawn beforehand (draw_hand with the context's tree and box
    // size, on any thread); only the upload is left.
    Result<void> prepare(const PrepareContext& context, HandImage image);
    // Writes the uniform for the time (a failing formula counts as 0).
    void update(const gpu::Queue& queue, const ClockTime& time) override;
    void render(WGPURenderPassEncoder pass, const ClockTime& time) override;
    // True when a formula of any step reads $millisecond.
    bool is_animating() const override;
    bool uses_dynamic_pipeline() const override { return true; }
    // Where the texture lies after the last update's map.
    std::optional<FaceRegion> draw_region() const override;

    const std::vector<Motion>& motions() const { return motions_; }
    // The steps with their angles at the time.
    std::vector<MotionStep> steps_at(const ClockTime& time) const;
    CanvasSize document_size() const { return document_size_; }
    // The uniform of the last update for the whole face-sized texture (the identity before).
    const TransformUniform& uniform() const { return uniform_; }
    // The part of the face-sized canvas its texture holds (nothing before prepare).
    const TexelBox& texture_box() const { return box_; }

private:
    explicit HandRenderer(ClockElement element);
    struct Gpu;
    ClockElement element_;
    std::vector<Motion> motions_;
    CanvasSize document_size_{1.0f, 1.0f};
    TransformUniform uniform_{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
    // The canvas size and the box of it the texture holds.
    std::uint32_t canvas_width_ = 0;
    std::uint32_t canvas_height_ = 0;
    TexelBox box_;
    FaceRegion region_ = FaceRegion::whole();
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace quarvelin
