/*
 * Exercises glyph elements on the GPU against a two-glyph face. Order matters. collect_glyph_jobs
 * and render_glyph_job first fill the preparation's glyph cache with one image per frame. Each
 * GlyphRenderer::prepare then gathers those images into a glyph set that every renderer with the
 * same prefix shares, and the cache's image count drops to zero. Drawing checks three things: each
 * digit is centred on its marker, a Fade mixes old and new digit, and the bind group for a fading
 * pair of frames is built only when that fade is first drawn.
 */
#include <fmt/format.h>

#include "element_fixture.hpp"
#include "quarvelin/renderer/svg/element/glyph.hpp"
#include "test_elements.hpp"

namespace quarvelin::element_test {
namespace {

using gpu_test::pixel_at;
using gpu_test::Rgba;

// Two glyphs of the same shape: 0 red, 1 blue, each 10 x 20, somewhere in the drawing.
constexpr std::string_view kGlyphFace = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="40">
  <g id="g_0"><rect x="0" y="0" width="10" height="20" fill="#ff0000"/></g>
  <g id="g_1"><rect x="20" y="0" width="10" height="20" fill="#0000ff"/></g>
</svg>)";

// The window is the face's own size, so the expected pixel positions below read directly in the
// face's units.
constexpr PixelSize kWindow{100, 40};

// Compares the four RGBA channels within the tolerance and names the failing channel; used where
// blending two colours can round either way.
void expect_near(const Rgba& actual, const Rgba& expected, int tolerance) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

using GlyphGpuTest = ElementGpuTest;

TEST_F(GlyphGpuTest, DigitsAreCentredOnTheirMarkersAndShareOneSet) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kGlyphFace), kWindow, kWindow);
    const std::vector<ClockElement> elements{glyph_element("tens", "0", "g", Point{30, 20}),
                                             glyph_element("ones", "1", "g", Point{70, 20})};
    // As a preparation does: the frames are cut out first, one job each.
    auto jobs = collect_glyph_jobs(preparing.svg_text, elements);
    ASSERT_TRUE(jobs) << jobs.error();
    ASSERT_EQ(jobs->size(), 2u);
    for (const GlyphJob& job : *jobs) ASSERT_TRUE(render_glyph_job(preparing.context(), job));
    // One image per job sits in the cache before any renderer has prepared.
    EXPECT_EQ(preparing.glyph_cache.glyph_image_count(), 2u);

    auto tens = GlyphRenderer::create(elements[0]);
    auto ones = GlyphRenderer::create(elements[1]);
    ASSERT_TRUE(tens && ones);
    ASSERT_TRUE((*tens)->prepare(preparing.context()));
    ASSERT_TRUE((*ones)->prepare(preparing.context()));
    // Both elements use prefix "g", so they resolve to the one set.
    EXPECT_EQ((*tens)->glyph_set(), (*ones)->glyph_set());
    EXPECT_EQ(preparing.glyph_cache.glyph_set_count(), 1u);
    EXPECT_EQ(preparing.glyph_cache.glyph_image_count(), 0u);  // taken into the set, not cut again
    // The 10 x 20 frame centred on marker (30, 20) starts at 30 - 5 = 25 and 20 - 10 = 10.
    EXPECT_EQ((*tens)->rects()[0], (GlyphRect{25, 10, 10, 20}));

    const RasterImage image = draw(kWindow, {tens->get(), ones->get()}, ClockTime::test_time());
    EXPECT_EQ(pixel_at(image, 30, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(image, 70, 20), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel_at(image, 50, 20), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(image, 5, 5), (Rgba{0, 0, 0, 0}));  // not where the glyph stands in the drawing
}

TEST_F(GlyphGpuTest, MidFadeBothDigitsMix) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kGlyphFace), kWindow, kWindow);
    // "$second % 2" flips between frames 0 and 1 every second, and each flip fades over 400 ms.
    auto digit = GlyphRenderer::create(glyph_element("digit", "$second % 2", "g", Point{50, 20}, Fade{400}));
    ASSERT_TRUE(digit);
    GlyphRenderer& renderer = **digit;
    ASSERT_TRUE(renderer.prepare(preparing.context()));
    EXPECT_EQ(renderer.glyph_set()->pair_bind_group_count(), 0u);

    // The digit turned from 0 to 1 200 ms ago: half way.
    const RasterImage half = draw(kWindow, {&renderer}, at(2024, 5, 1, 10, 0, 1, 200));
    // At 10:00:01.200 the value is 1, first seen at 1.000, so progress is 200 / 400 = 0.5 away
    // from frame 0.
    EXPECT_EQ(renderer.fade_state(), (FadeState{true, 0, 0.5f}));
    EXPECT_TRUE(renderer.is_animating());
    EXPECT_FLOAT_EQ(renderer.fade_uniform().progress, 0.5f);
    // Half red and half blue gives about 128 in both the red and blue channels.
    expect_near(pixel_at(half, 50, 20), Rgba{128, 0, 128, 255}, 2);
    EXPECT_EQ(pixel_at(half, 20, 20), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(renderer.glyph_set()->pair_bind_group_count(), 1u);

    // 100 ms after the turn back to 0: a quarter of the way from blue to red.
    const RasterImage quarter = draw(kWindow, {&renderer}, at(2024, 5, 1, 10, 0, 2, 100));
    // At 2.100 the value turned from 1 to 0 at 2.000, so progress is 100 / 400 = 0.25: red about
    // 255 * 0.25 = 64, blue about 255 * 0.75 = 191.
    expect_near(pixel_at(quarter, 50, 20), Rgba{64, 0, 191, 255}, 2);
    // The turn from 1 to 0 adds a second group rather than reusing the one for 0 to 1.
    EXPECT_EQ(renderer.glyph_set()->pair_bind_group_count(), 2u);

    // After the fade only the new digit shows, without animation.
    const RasterImage after = draw(kWindow, {&renderer}, at(2024, 5, 1, 10, 0, 1, 600));
    // At 1.600 the change to 1 is 600 ms old, past the 400 ms fade.
    EXPECT_FALSE(renderer.is_animating());
    EXPECT_EQ(pixel_at(after, 50, 20), (Rgba{0, 0, 255, 255}));
}

TEST_F(GlyphGpuTest, MillisecondFormulasAnimateOnlyRightAfterAChange) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kGlyphFace), kWindow, kWindow);
    // The value flips from 0 to 1 at 500 ms, and no Fade is given.
    auto digit = GlyphRenderer::create(glyph_element("digit", "$millisecond ge 500", "g", Point{50, 20}));
    ASSERT_TRUE(digit);
    ASSERT_TRUE((*digit)->prepare(preparing.context()));
    const gpu::Queue& queue = gpu_->queue;
    (*digit)->update(queue, at(2024, 5, 1, 10, 0, 1, 520));
    EXPECT_TRUE((*digit)->is_animating());
    (*digit)->update(queue, at(2024, 5, 1, 10, 0, 1, 560));
    EXPECT_FALSE((*digit)->is_animating());
}

TEST_F(GlyphGpuTest, ManyFramesMakeNoPairsUpFront) {
    std::string face = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="20">)";
    constexpr int kFrames = 150;
    for (int i = 0; i < kFrames; ++i) {
        // Each frame is a bar 2 wide at its own x, with a height cycling through 1 to 19, so every
        // group has ink.
        face += fmt::format(R"(<g id="n_{}"><rect x="{}" width="2" height="{}"/></g>)", i, i * 2 + 50, 1 + i % 19);
    }
    face += "</svg>";
    const Preparing preparing(*gpu_, pipelines(), face, PixelSize{400, 20}, PixelSize{400, 20});
    auto digit = GlyphRenderer::create(glyph_element("n", "$second", "n", Point{10, 10}, Fade{400}));
    ASSERT_TRUE(digit);
    ASSERT_TRUE((*digit)->prepare(preparing.context()));
    EXPECT_EQ((*digit)->glyph_set()->glyph_frames().size(), std::size_t{kFrames});
    EXPECT_EQ((*digit)->glyph_set()->pair_bind_group_count(), 0u);
    (void)draw(PixelSize{400, 20}, {digit->get()}, at(2024, 5, 1, 10, 0, 7, 100));
    EXPECT_EQ((*digit)->glyph_set()->pair_bind_group_count(), 1u);
}

}  // namespace
}  // namespace quarvelin::element_test
