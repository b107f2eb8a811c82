// Box and preview sizes, and the still layers as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quarvelin/renderer/svg/preparation/layers.hpp"

namespace quarvelin {
namespace {

// A 90 x 90 square. Its shape matches any square box, so rasterised into 60 x 60 it fills all of
// it.
const std::string kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="90"><rect width="90" height="90" fill="#ff0000"/></svg>)";
// A 200 x 100 face, twice as wide as it is high. Fitted into a 60 x 60 box it keeps its shape and
// comes out 60 x 30, bounded by its width.
const std::string kWide =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#00ff00"/></svg>)";

TEST(FaceBoxSize, RoundsHalvesAwayAndIsAtLeastOne) {
    struct Case {
        std::uint32_t width, height;
        float scale;
        PixelSize expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Traced: 1920 x 0.9 = 1728 and 1080 x 0.9 = 972. A zero size, or a zero, negative or NaN
    // scale, ends at the 1 x 1 floor. An infinite scale, or a side already at the 32-bit limit,
    // stays at 4294967295 instead of wrapping.
    const Case cases[] = {
        {1920, 1080, 0.9f, {1728, 972}},
        {0, 0, 0.9f, {1, 1}},
        {1920, 1080, 0.0f, {1, 1}},
        {5, 3, 0.5f, {3, 2}},  // 2.5 and 1.5 round away from zero
        {100, 100, -1.0f, {1, 1}},
        {100, 100, nan, {1, 1}},
        {100, 100, inf, {4294967295u, 4294967295u}},
        {4294967295u, 7, 1.0f, {4294967295u, 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(face_box_size(c.width, c.height, c.scale), c.expected)
            << c.width << "x" << c.height << " at " << c.scale;
    }
}

TEST(PreviewSize, AThirdOfTheBoxAtLeastOnePixel) {
    struct Case {
        PixelSize box, expected;
    };
    // Each side is a third of the box's side, never below 1. So 1728 / 3 = 576, 972 / 3 = 324 and
    // 10 / 3 gives 3, while a side of 2 gives 1 instead of 0.
    const Case cases[] = {
        {{1, 1}, {1, 1}}, {{2, 2}, {1, 1}}, {{10, 10}, {3, 3}}, {{1728, 972}, {576, 324}}, {{2, 10}, {1, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview_size(c.box), c.expected) << c.box.width << "x" << c.box.height;
    }
    // A window of 0 x 0, or a scale of 0, gives a box and a preview of 1 x 1.
    EXPECT_EQ(preview_size(face_box_size(0, 0, 0.9f)), (PixelSize{1, 1}));
    EXPECT_EQ(preview_size(face_box_size(1920, 1080, 0.0f)), (PixelSize{1, 1}));
}

TEST(RasterizeLayers, PresentAbsentPresentInOrder) {
    // An absent layer keeps its place: the images come back in the same order and count, with an
    // empty entry at index 1.
    const LayerList texts{kSquare, std::nullopt, kWide};
    Result<LayerImages> images = rasterize_layers(texts, 60, 60);
    ASSERT_TRUE(images) << images.error();
    ASSERT_EQ(images->size(), 3u);
    ASSERT_TRUE((*images)[0]);
    EXPECT_FALSE((*images)[1]);
    ASSERT_TRUE((*images)[2]);
    EXPECT_EQ((*images)[0]->width, 60u);
    EXPECT_EQ((*images)[0]->height, 60u);
    EXPECT_EQ((*images)[2]->width, 60u);
    EXPECT_EQ((*images)[2]->height, 30u);
    EXPECT_EQ((*images)[0]->pixels[0], 255);  // red, opaque
    EXPECT_EQ((*images)[0]->pixels[3], 255);
}

TEST(RasterizeLayers, NoLayersGiveNoImages) {
    Result<LayerImages> images = rasterize_layers({}, 10, 10);
    ASSERT_TRUE(images) << images.error();
    EXPECT_TRUE(images->empty());
}

// A present layer that gives no image fails the whole list with the rasteriser's own text;
// it never turns into an absent image.
TEST(RasterizeLayers, ALayerWithoutAnImageFailsWithTheRasterisersText) {
    // The unfinished rect tag makes the rasteriser fail. Its error from a direct call is the exact
    // text the list must pass on.
    const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect";
    Result<RasterImage> direct = rasterize_svg(broken, 30, 30);
    ASSERT_FALSE(direct);
    const LayerList texts{kSquare, std::nullopt, broken, kWide};
    Result<LayerImages> images = rasterize_layers(texts, 30, 30);
    ASSERT_FALSE(images);
    EXPECT_EQ(images.error(), direct.error());
}

}  // namespace
}  // namespace quarvelin
