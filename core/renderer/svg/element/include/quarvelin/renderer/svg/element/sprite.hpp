// The renderer of a sprite without glyphs: each frame group "{frames}_{n}" is drawn alone, in
// place, on a face-sized texture; every frame shows the one the value formula picks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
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

    // One "{id} Sprite {n} Texture" per frame; errors of find_frames unchanged, of the
    // rasteriser as "Failed to create sprite texture for digit {n}: {error}".
    Result<void> prepare(const PrepareContext& context) override;
    void update(const gpu::Queue& queue, const ClockTime& time) override;
    void render(WGPURenderPassEncoder pass, const ClockTime& time) override;
    bool is_animating() const override { return false; }
    bool uses_dynamic_pipeline() const override { return false; }
    // The painted region of the frame on show.
    std::optional<FaceRegion> draw_region() const override;

    std::uint32_t current() const { return current_; }
    std::size_t frame_count() const { return textures_.size(); }

private:
    ClockElement element_;
    std::optional<ValueExpression> value_;
    std::string frames_;
    std::vector<GpuTexture> textures_;
    std::uint32_t current_ = 0;
};

}  // namespace quarvelin
