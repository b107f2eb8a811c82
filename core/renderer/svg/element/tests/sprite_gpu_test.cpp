/*
 * Tests SpriteRenderer on the GPU. Preparing finds the groups named by the prefix followed by 0,
 * 1, 2 and so on. It rasterises each into its own texture, cropped to its painted box grown by a
 * texel, and fails on a gap or an empty frame. An update or a draw evaluates the formula at the
 * given time and clamps it to a frame. Only that frame is shown, and the draw region follows its
 * box. Reference pictures come from rasterising each group in place on the whole canvas.
 */
#include <algorithm>
#include <cstdlib>

#include "element_fixture.hpp"
#include "quarvelin/svg/raster.hpp"
#include "quarvelin/renderer/svg/element/sprite.hpp"
#include "test_elements.hpp"

namespace quarvelin::element_test {
namespace {

using gpu_test::pixel_at;
using gpu_test::Rgba;

// Three frames side by side: red, green, blue squares of 20 x 20.
constexpr std::string_view kSpriteFace = R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="30">
  <g id="f_0"><rect x="5" y="5" width="20" height="20" fill="#ff0000"/></g>
  <g id="f_1"><rect x="35" y="5" width="20" height="20" fill="#00ff00"/></g>
  <g id="f_2"><rect x="65" y="5" width="20" height="20" fill="#0000ff"/></g>
</svg>)";

// The window is the face's size, so SVG coordinates are pixel positions.
constexpr PixelSize kWindow{90, 30};

using SpriteGpuTest = ElementGpuTest;

TEST_F(SpriteGpuTest, ShowsTheFrameTheFormulaPicks) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kSpriteFace), kWindow, kWindow);
    // "$second % 3" cycles the three frames, one per second.
    SpriteRenderer sprite(sprite_element("digit", "$second % 3", "f"));
    ASSERT_TRUE(sprite.prepare(preparing.context()));
    EXPECT_EQ(sprite.frame_count(), 3u);

    // Second 1 picks frame 1, the green square around (45, 15); the red and blue frames are
    // absent.
    const RasterImage second_one = draw(kWindow, {&sprite}, at(2024, 5, 1, 10, 0, 1, 0));
    EXPECT_EQ(sprite.current(), 1u);
    EXPECT_EQ(pixel_at(second_one, 45, 15), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel_at(second_one, 15, 15), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(second_one, 75, 15), (Rgba{0, 0, 0, 0}));

    // Second 5 gives 5 % 3 = 2, the blue frame.
    const RasterImage second_five = draw(kWindow, {&sprite}, at(2024, 5, 1, 10, 0, 5, 0));
    EXPECT_EQ(pixel_at(second_five, 75, 15), (Rgba{0, 0, 255, 255}));
}

// The region of a sprite is the painted box of the frame on show, a texel round it.
TEST_F(SpriteGpuTest, ItsRegionIsThatOfTheFrameOnShow) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kSpriteFace), kWindow, kWindow);
    SpriteRenderer sprite(sprite_element("digit", "$second % 3", "f"));
    ASSERT_TRUE(sprite.prepare(preparing.context()));
    const struct {
        std::uint32_t second;
        float left, right;
    } cases[] = {{0, 4.0f / 90, 26.0f / 90}, {1, 34.0f / 90, 56.0f / 90}, {2, 64.0f / 90, 86.0f / 90}};
    for (const auto& c : cases) {
        // update alone switches to that second's frame, without a draw.
        sprite.update(gpu_->queue, at(2024, 5, 1, 10, 0, c.second, 0));
        const auto region = sprite.draw_region();
        ASSERT_TRUE(region);
        EXPECT_FLOAT_EQ(region->left, c.left) << c.second;
        EXPECT_FLOAT_EQ(region->right, c.right) << c.second;
        EXPECT_FLOAT_EQ(region->top, 4.0f / 30) << c.second;
        EXPECT_FLOAT_EQ(region->bottom, 26.0f / 30) << c.second;
    }
}

// Each frame keeps only its painted box, a texel round it where the canvas goes on, and is
// drawn exactly where it was painted: the picture is the frame drawn alone on the whole canvas.
TEST_F(SpriteGpuTest, EachFrameKeepsOnlyItsPaintedBoxAndIsDrawnUnchanged) {
    // Soft edges at fractions of a pixel; the last frame touches the canvas's corner.
    constexpr std::string_view kFace = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120">
  <g id="f_0"><circle cx="30.3" cy="40.6" r="12.2" fill="#ff8000" opacity="0.8"/></g>
  <g id="f_1"><rect x="100.5" y="60.25" width="31.5" height="17.75" fill="#2060ff"/></g>
  <g id="f_2"><path d="M170 90 L200 120 L160 120 Z" fill="#40c040"/></g>
</svg>)";
    constexpr PixelSize kCanvas{200, 120};
    const Preparing preparing(*gpu_, pipelines(), std::string(kFace), kCanvas, kCanvas);
    SpriteRenderer sprite(sprite_element("digit", "$second % 3", "f"));
    ASSERT_TRUE(sprite.prepare(preparing.context()));
    ASSERT_EQ(sprite.frame_count(), 3u);
    ASSERT_EQ(sprite.frame_boxes().size(), 3u);

    for (std::uint32_t i = 0; i < 3; ++i) {
        // The reference is the frame rasterised alone, at its place on the whole canvas.
        auto whole =
            rasterize_element_in_place(preparing.tree, "f_" + std::to_string(i), kCanvas.width, kCanvas.height);
        ASSERT_TRUE(whole) << whole.error();
        const auto painted = painted_box(*whole);
        ASSERT_TRUE(painted);
        const TexelBox& box = sprite.frame_boxes()[i];
        // The box is the reference's painted box grown by one texel within the canvas, so the
        // corner frame gains no border past the edge.
        EXPECT_EQ(box, grown(*painted, 1, kCanvas.width, kCanvas.height)) << i;
        EXPECT_EQ(sprite.frame_textures()[i].width(), box.width()) << i;
        EXPECT_EQ(sprite.frame_textures()[i].height(), box.height()) << i;
        // Each texture stays below an eighth of the canvas area.
        EXPECT_LT(std::size_t{box.width()} * box.height(), std::size_t{kCanvas.width} * kCanvas.height / 8) << i;

        const RasterImage image = draw(kCanvas, {&sprite}, at(2024, 5, 1, 10, 0, i, 0));
        ASSERT_EQ(sprite.current(), i);
        ASSERT_EQ(image.width, whole->width);
        ASSERT_EQ(image.height, whole->height);
        // Every RGBA byte of the drawn picture must lie within 2 of the reference.
        int worst = 0;
        for (std::size_t b = 0; b < image.pixels.size(); ++b) {
            worst = std::max(worst, std::abs(int{image.pixels[b]} - int{whole->pixels[b]}));
        }
        EXPECT_LE(worst, 2) << "frame " << i;
    }
}

TEST_F(SpriteGpuTest, FormulaValuesBeyondTheFramesAreClamped) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kSpriteFace), kWindow, kWindow);
    // "12" is above the last index 2 and "-3" is below 0, so both clamp.
    SpriteRenderer high(sprite_element("high", "12", "f"));
    SpriteRenderer low(sprite_element("low", "-3", "f"));
    ASSERT_TRUE(high.prepare(preparing.context()));
    ASSERT_TRUE(low.prepare(preparing.context()));
    // Both sprites draw into one picture: blue frame 2 on the right and red frame 0 on the left.
    const RasterImage image = draw(kWindow, {&high, &low}, ClockTime::test_time());
    EXPECT_EQ(high.current(), 2u);
    EXPECT_EQ(low.current(), 0u);
    EXPECT_EQ(pixel_at(image, 75, 15), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel_at(image, 15, 15), (Rgba{255, 0, 0, 255}));
}

TEST_F(SpriteGpuTest, FramesInSeeThroughWrappersComeFromOneDocument) {
    // Twelve frames, each in a half see-through group of its own: drawn alone, each frame
    // loses its wrapper's opacity, and one document serves all of them.
    std::string face = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="10">)";
    for (int i = 0; i < 12; ++i) {
        // Frame i is a green rect 10 wide at x = 10 i, inside its own wrapper with opacity 0.5.
        face += "<g opacity=\"0.5\"><g id=\"f_" + std::to_string(i) + "\"><rect x=\"" + std::to_string(i * 10) +
                "\" width=\"10\" height=\"10\" fill=\"#00ff00\"/></g></g>";
    }
    face += "</svg>";
    const Preparing preparing(*gpu_, pipelines(), face, PixelSize{120, 10}, PixelSize{120, 10});
    SpriteRenderer sprite(sprite_element("digit", "11", "f"));
    ASSERT_TRUE(sprite.prepare(preparing.context()));
    EXPECT_EQ(sprite.frame_count(), 12u);
    // A single parsed document serves all twelve frames.
    EXPECT_EQ(preparing.tree.cached_documents(), 1u);
    const RasterImage image = draw(PixelSize{120, 10}, {&sprite}, ClockTime::test_time());
    // Frame 11 covers x 110..120 at full alpha, so the wrapper's opacity is not applied; frame 10
    // at x 105 is not drawn.
    EXPECT_EQ(pixel_at(image, 115, 5), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel_at(image, 105, 5), (Rgba{0, 0, 0, 0}));
}

TEST_F(SpriteGpuTest, AGapInTheFramesFailsThePreparation) {
    // f_0 and f_2 exist, but f_1 does not.
    const std::string gap =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
        R"(<g id="f_0"><rect width="2" height="2"/></g><g id="f_2"><rect width="2" height="2"/></g></svg>)";
    const Preparing preparing(*gpu_, pipelines(), gap, PixelSize{10, 10}, PixelSize{10, 10});
    SpriteRenderer sprite(sprite_element("digit", "1", "f"));
    auto prepared = sprite.prepare(preparing.context());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), "frame f_1 is missing: frames are numbered from 0 without gaps");

    const std::string empty_frame = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                                    R"(<g id="f_0"><rect width="2" height="2"/></g><g id="f_1"/></svg>)";
    const Preparing second(*gpu_, pipelines(), empty_frame, PixelSize{10, 10}, PixelSize{10, 10});
    // The same renderer is prepared again against a face whose f_1 exists but paints nothing, so
    // rasterising that frame fails.
    auto failed = sprite.prepare(second.context());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to create sprite texture for digit 1: Element 'f_1' has no visible area");
}

}  // namespace
}  // namespace quarvelin::element_test
