/*
 * Chooses the renderer for a clock element from its transform. A Rotate gets a HandRenderer, whose
 * create can fail. A sprite with glyphs gets a GlyphRenderer. Any other sprite gets a
 * SpriteRenderer.
 */
#include "quarvelin/renderer/svg/element/element_renderer.hpp"

#include "quarvelin/renderer/svg/element/glyph.hpp"
#include "quarvelin/renderer/svg/element/hand.hpp"
#include "quarvelin/renderer/svg/element/sprite.hpp"

namespace quarvelin {

Result<std::unique_ptr<ElementRenderer>> create_element_renderer(ClockElement element) {
    if (std::holds_alternative<Rotate>(element.transform)) {
        auto hand = HandRenderer::create(std::move(element));
        QV_TRY(hand);
        return std::unique_ptr<ElementRenderer>(std::move(hand).value());
    }
    // Reaching this line assumes the transform is a Sprite; std::get throws bad_variant_access for
    // any other alternative.
    if (std::get<Sprite>(element.transform).glyphs) {
        auto glyph = GlyphRenderer::create(std::move(element));
        QV_TRY(glyph);
        return std::unique_ptr<ElementRenderer>(std::move(glyph).value());
    }
    // Building a SpriteRenderer cannot fail here; its problems show up only in prepare.
    return std::unique_ptr<ElementRenderer>(std::make_unique<SpriteRenderer>(std::move(element)));
}

std::unique_ptr<ElementRenderer> create_badge_renderer() { return std::make_unique<BadgeRenderer>(); }

}  // namespace quarvelin
