// The badge: a picture held in the program, drawn last, centred in the strip between the
// face's box and the bottom of the window. It belongs to no face element; a preparation makes
// it empty and prepares it as its last step.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quarvelin/renderer/svg/element/interface.hpp"

namespace quarvelin {

// The built-in badge picture: an 804 x 112 RGBA PNG of the word "Quarvelin".
std::string_view badge_png();

// Where the badge lands, in window pixels: a `width` x `height` rectangle (width at least 1)
// with its top-left corner at (x, y).
struct BadgeLayout {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const BadgeLayout&, const BadgeLayout&) = default;
};

// Height 1.9 % of the window's shorter side (at least 1), the picture's aspect kept, centred
// across, its middle on the middle of the strip below the box (the box is centred in the
// window; a box taller than the window leaves no strip).
BadgeLayout badge_layout(PixelSize window, std::uint32_t box_height, PixelSize image);

class BadgeRenderer final : public ElementRenderer {
public:
    // With the built-in picture.
    BadgeRenderer();
    // With another PNG picture (kept as a view: the bytes must outlive the renderer).
    explicit BadgeRenderer(std::string_view png);
    ~BadgeRenderer() override;

    // Decodes the picture ("Badge does not load: {}"), scales it bicubically to the layout
    // ("Badge has no size" when no canvas of that size can be made) and uploads it with its
    // quad.
    Result<void> prepare(const PrepareContext& context) override;
    void update(const gpu::Queue& queue, const ClockTime& time) override;
    void render(WGPURenderPassEncoder pass, const ClockTime& time) override;
    bool is_animating() const override { return false; }
    bool uses_dynamic_pipeline() const override { return false; }

    // The layout of the last successful prepare.
    std::optional<BadgeLayout> layout() const;

private:
    struct Gpu;
    std::string_view png_;
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace quarvelin
