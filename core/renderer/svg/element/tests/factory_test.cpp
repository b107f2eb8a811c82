/*
 * Checks that create_element_renderer picks the renderer class from the element's kind and sets
 * its pipeline and animation flags. It also checks that an unresolved glyph marker yields an
 * error, and that GlyphRenderer::create refuses elements that are not glyph sprites.
 */
#include <gtest/gtest.h>

#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/element/glyph.hpp"
#include "quarvelin/renderer/svg/element/hand.hpp"
#include "quarvelin/renderer/svg/element/sprite.hpp"
#include "test_elements.hpp"

namespace quarvelin {
namespace {

using element_test::glyph_element;
using element_test::rotate_element;
using element_test::sprite_element;

TEST(CreateElementRenderer, ChoosesTheRendererByKind) {
    auto hand = create_element_renderer(rotate_element("hand", "$second * 6"));
    ASSERT_TRUE(hand) << hand.error();
    EXPECT_NE(dynamic_cast<HandRenderer*>(hand->get()), nullptr);
    EXPECT_TRUE((*hand)->uses_dynamic_pipeline());

    auto sprite = create_element_renderer(sprite_element("sprite", "$millisecond", "frame"));
    ASSERT_TRUE(sprite) << sprite.error();
    EXPECT_NE(dynamic_cast<SpriteRenderer*>(sprite->get()), nullptr);
    // Its frames keep only their painted boxes and are drawn back in place through a map.
    EXPECT_TRUE((*sprite)->uses_dynamic_pipeline());
    // A sprite changes only at the frames drawn for other reasons, even with milliseconds.
    EXPECT_FALSE((*sprite)->is_animating());

    // Point{1, 2} is the glyph's marker and Fade{400} its fade. A glyph uses the static pipeline
    // and is not animating either.
    auto glyph = create_element_renderer(glyph_element("digit", "$second % 10", "d", Point{1, 2}, Fade{400}));
    ASSERT_TRUE(glyph) << glyph.error();
    EXPECT_NE(dynamic_cast<GlyphRenderer*>(glyph->get()), nullptr);
    EXPECT_FALSE((*glyph)->uses_dynamic_pipeline());
    EXPECT_FALSE((*glyph)->is_animating());

    // The badge comes from its own factory and is neither animating nor dynamic.
    const auto badge = create_badge_renderer();
    EXPECT_FALSE(badge->is_animating());
    EXPECT_FALSE(badge->uses_dynamic_pipeline());
}

TEST(CreateElementRenderer, AnUnresolvedMarkerGivesNoRenderer) {
    // Without a marker point the factory fails, and the message names the element.
    auto glyph = create_element_renderer(glyph_element("digit", "1", "d", std::nullopt));
    ASSERT_FALSE(glyph);
    EXPECT_EQ(glyph.error(), "Marker 'marker' of element 'digit' was not resolved");
}

TEST(GlyphRenderer, RefusesWhatIsNoGlyphSprite) {
    auto from_rotate = GlyphRenderer::create(rotate_element("hand", "0"));
    ASSERT_FALSE(from_rotate);
    EXPECT_TRUE(from_rotate.error().starts_with("GlyphRenderer requires Sprite transform with glyphs, got Rotate"))
        << from_rotate.error();
    // A sprite without glyphs is refused as well.
    EXPECT_FALSE(GlyphRenderer::create(sprite_element("sprite", "0", "frame")));
}

}  // namespace
}  // namespace quarvelin
