/*
 * Exercises the CPU drawing helpers: making a canvas and reading it back, drawing a parsed
 * document or one group through an affine map, and measuring the painted area. It also covers PNG
 * decoding with its size limit, bicubic resizing and blending with opacity. Each drawing test
 * reads single RGBA pixels back through to_image.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarvelin/svg/canvas.hpp"

namespace quarvelin {
namespace {

RenderTree tree_of(std::string_view text) {
    auto tree = parse_svg_tree(text);
    if (!tree) ADD_FAILURE() << tree.error();
    return std::move(tree).value();
}

std::array<std::uint8_t, 4> pixel(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    // Pixels are stored row by row, four bytes each, so (2, 1) in a 3-wide image starts at (1 * 3
    // + 2) * 4 = 20. Widening to size_t keeps the product from overflowing 32 bits.
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Appends width * height copies of one RGBA value, row after row.
RasterImage solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
    RasterImage image{width, height, {}};
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    return image;
}

// A 40 x 20 drawing: a red square at (0, 0)-(10, 10) and a group "blue" with a blue square at
// (20, 0)-(30, 10).
constexpr std::string_view kDrawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
  <rect width="10" height="10" fill="#ff0000"/>
  <g id="blue"><rect x="20" width="10" height="10" fill="#0000ff"/></g>
  <rect id="plain" x="0" y="12" width="4" height="4"/>
</svg>)";

TEST(Canvas, RefusesSizesItCannotDraw) {
    auto empty = Canvas::create(0, 5);
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().starts_with("Cannot make a canvas of 0 x 5 pixels: ")) << empty.error();
    EXPECT_FALSE(Canvas::create(40000, 5));
    auto canvas = Canvas::create(3, 2);
    ASSERT_TRUE(canvas);
    const RasterImage image = canvas->to_image();
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    // A new canvas starts fully transparent.
    EXPECT_EQ(pixel(image, 2, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(DrawDocument, DrawsOverWhatIsThereUnderAMap) {
    const RenderTree tree = tree_of(kDrawing);
    auto canvas = Canvas::create(100, 100);
    ASSERT_TRUE(canvas);
    // The canvas is filled opaque green first, so the test can see that draw_document paints over
    // it rather than clearing it.
    draw_image(*canvas, solid(100, 100, {0, 255, 0, 255}), 0, 0, 1, 1, 1.0f);
    // Twice the size, moved by (10, 50): the red square covers (10, 50)-(30, 70).
    ASSERT_TRUE(draw_document(*canvas, tree, Affine::translate(10, 50).after(Affine::scale(2, 2))));
    const RasterImage image = canvas->to_image();
    EXPECT_EQ(pixel(image, 20, 60), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 5, 5), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));  // the green stays
    // The blue square, (20, 0)-(30, 10), maps to (50, 50)-(70, 70) under the same map.
    EXPECT_EQ(pixel(image, 60, 60), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));

    // A quarter turn about the origin, then moved right: (x, y) -> (60 - y, x).
    auto turned = Canvas::create(100, 100);
    ASSERT_TRUE(turned);
    ASSERT_TRUE(draw_document(*turned, tree, Affine{0, 1, -1, 0, 60, 0}));
    const RasterImage turned_image = turned->to_image();
    EXPECT_EQ(pixel(turned_image, 55, 5)[0], 255);   // red square now at (50, 0)-(60, 10)
    EXPECT_EQ(pixel(turned_image, 55, 25)[2], 255);  // blue square at (50, 20)-(60, 30)
    EXPECT_EQ(pixel(turned_image, 5, 5)[3], 0);

    // A map that squeezes the drawing to nothing draws nothing.
    auto squeezed = Canvas::create(10, 10);
    // A zero scale leaves the drawing no area, yet draw_document still reports success.
    ASSERT_TRUE(draw_document(*squeezed, tree, Affine::scale(0, 1)));
    EXPECT_EQ(pixel(squeezed->to_image(), 0, 0)[3], 0);
}

TEST(DrawElement, DrawsOneGroupAloneInPlace) {
    const RenderTree tree = tree_of(kDrawing);
    auto canvas = Canvas::create(40, 20);
    ASSERT_TRUE(canvas);
    // An identity map draws the group where it sits in the document, and the red square outside
    // the group stays undrawn.
    ASSERT_TRUE(draw_element(*canvas, tree, "blue", Affine{}));
    const RasterImage image = canvas->to_image();
    EXPECT_EQ(pixel(image, 25, 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(image, 5, 5)[3], 0);

    auto missing = draw_element(*canvas, tree, "nothing", Affine{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Element 'nothing' not found in SVG");
    // An id that exists but names a rect rather than a group is refused with its own message.
    auto plain = draw_element(*canvas, tree, "plain", Affine{});
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "Element 'plain' must be a group <g>");
}

TEST(MeasureDrawing, FindsEverythingPainted) {
    // The rect spans (10, 20)-(40, 60) and the circle (110, 40)-(130, 60), so the painted union is
    // (10, 20)-(130, 60).
    const auto box = measure_drawing(tree_of(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect x="10" y="20" width="30" height="40"/>)"
        R"(<circle cx="120" cy="50" r="10"/></svg>)"));
    ASSERT_TRUE(box);
    const float slack = 0.6f;  // a few probe pixels
    EXPECT_NEAR(box->left, 10.0f, slack);
    EXPECT_NEAR(box->top, 20.0f, slack);
    EXPECT_NEAR(box->right, 130.0f, slack);  // beyond the document's own size
    EXPECT_NEAR(box->bottom, 60.0f, slack);
    // The box may reach a little past the painted area, but on the left and right it never falls
    // inside it.
    EXPECT_LE(box->left, 10.0f);
    EXPECT_GE(box->right, 130.0f);

    // A drawing with nothing painted gives no box.
    EXPECT_FALSE(measure_drawing(tree_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)")));
}

TEST(DecodePng, RefusesWhatIsNoPngOrTooLarge) {
    auto text = decode_png("hello, this is not a picture at all");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "the data is not a PNG picture");

    // Only a PNG signature and a header chunk follow, with no picture data. The expected message
    // shows that the declared size is checked against the 8192 limit before any pixels are read.
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\0\0\0\0\0\x10", 24);
    auto refused = decode_png(huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the PNG picture of 65536 x 16 pixels is larger than 8192 x 8192");

    // The same header cut short must fail as well; only a non-empty message is required.
    std::string truncated("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
    auto broken = decode_png(truncated);
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().empty());
}

TEST(ResizeBicubic, KeepsFlatColourAndShrinksWithEveryPixelCounting) {
    // Every source pixel is the same, so every weighted sum gives that colour back exactly.
    const RasterImage flat = resize_bicubic(solid(80, 10, {40, 80, 120, 200}), 13, 3);
    ASSERT_EQ(flat.width, 13u);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 13; ++x)
            EXPECT_EQ(pixel(flat, x, y), (std::array<std::uint8_t, 4>{40, 80, 120, 200}));
    }
    // One-pixel stripes, shrunk five times, average out instead of aliasing.
    RasterImage stripes{100, 1, {}};
    for (std::uint32_t x = 0; x < 100; ++x) {
        const std::uint8_t v = x % 2 == 0 ? 255 : 0;
        stripes.pixels.insert(stripes.pixels.end(), {v, v, v, v});
    }
    // Each of the 20 output pixels covers five stripes, and counting all of them averages 255 and
    // 0 to about 128.
    const RasterImage shrunk = resize_bicubic(stripes, 20, 1);
    for (std::uint32_t x = 2; x < 18; ++x) EXPECT_NEAR(pixel(shrunk, x, 0)[3], 128, 8) << x;
    EXPECT_EQ(resize_bicubic(stripes, 0, 1).pixels.size(), 0u);
}

TEST(DrawImage, BlendsSourceOverWithOpacity) {
    auto canvas = Canvas::create(4, 4);
    ASSERT_TRUE(canvas);
    draw_image(*canvas, solid(2, 2, {0, 0, 255, 255}), 0, 0, 2, 2, 1.0f);
    draw_image(*canvas, solid(1, 1, {255, 0, 0, 255}), 2, 2, 2, 2, 0.5f);
    const RasterImage image = canvas->to_image();
    EXPECT_EQ(pixel(image, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // This is half-opaque red over opaque blue. Red and blue each end at about half of 255, which
    // is 128, and alpha stays 255 because the blue below was opaque.
    EXPECT_EQ(pixel(image, 3, 3), (std::array<std::uint8_t, 4>{128, 0, 128, 255}));
}

}  // namespace
}  // namespace quarvelin
