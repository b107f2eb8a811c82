// The renderer of a sprite without glyphs: each frame group "{frames}_{n}" is drawn alone, in
// place, on a face-sized canvas; only its painted box (with a transparent texel round it) is
// kept as its texture, drawn back in place through the dynamic shader with a fixed map. Every
// frame shows the one the value formula picks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/svg/element/interface.hpp"

namespace quarvelin {

// The frame a formula value picks: cut toward zero and saturated to unsigned 32 bits (NaN and
// negatives give 0), at most `last`.
std::uint32_t frame_index(float value, std::uint32_t last);

class SpriteRenderer final : public ElementRenderer {
public:
    // The element must be a sprite (a `Rotate` gives an empty renderer that draws nothing).
    explicit SpriteRenderer(ClockElement element);
    ~SpriteRenderer() override;

    // One "{id} Sprite {n} Texture" per frame and the "{id} Sprite Transform Buffer" of their
    // maps with its "{id} Sprite Transform Bind Group"; errors of find_frames unchanged, of the
    // rasteriser as "Failed to create sprite texture for digit {n}: {error}".
    Result<void> prepare(const PrepareContext& context) override;
    void update(const gpu::Queue& queue, const ClockTime& time) override;
    void render(WGPURenderPassEncoder pass, const ClockTime& time) override;
    bool is_animating() const override { return false; }
    bool uses_dynamic_pipeline() const override { return true; }
    // The painted region of the frame on show.
    std::optional<FaceRegion> draw_region() const override;

    std::uint32_t current() const { return current_; }
    std::size_t frame_count() const { return textures_.size(); }
    // The frames' textures and the part of the face-sized canvas each holds (none before prepare).
    const std::vector<GpuTexture>& frame_textures() const { return textures_; }
    const std::vector<TexelBox>& frame_boxes() const { return boxes_; }

private:
    ClockElement element_;
    std::optional<ValueExpression> value_;
    std::string frames_;
    std::vector<GpuTexture> textures_;
    std::vector<TexelBox> boxes_;
    // Where each frame can change anything on the face.
    std::vector<FaceRegion> regions_;
    struct Gpu;
    std::unique_ptr<Gpu> gpu_;
    std::uint32_t current_ = 0;
};

}  // namespace quarvelin
