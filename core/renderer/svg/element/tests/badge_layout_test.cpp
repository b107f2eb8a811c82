/*
 * Pins badge_layout's size and placement for sample windows and boxes, its aspect ratio against
 * the 804 x 112 picture, and the size and alpha of the built-in badge picture.
 */
#include <gtest/gtest.h>

#include "quarvelin/renderer/svg/element/badge.hpp"
#include "quarvelin/svg/canvas.hpp"

namespace quarvelin {
namespace {

constexpr PixelSize kBadge{804, 112};

TEST(BadgeLayout, CentredInTheStripBelowTheBox) {
    struct Case {
        PixelSize window;
        std::uint32_t box_height;
        BadgeLayout expected;
    };
    // The numbers fit a box centred in the window. A box 972 high in 1080 ends at 1026, and the
    // strip's middle, 1053, less half of 21 is 1042.5, listed as 1043. x is (1920 - 151) / 2 =
    // 884.5, listed as 885.
    const Case cases[] = {
        {{1920, 1080}, 972, {151, 21, 885.0f, 1043.0f}},
        {{100, 50}, 45, {7, 1, 47.0f, 48.0f}},  // 0.95 rounds to 1
        {{10, 10}, 10, {7, 1, 2.0f, 10.0f}},    // height at least 1
        // A box as high as the window (or higher): the badge's middle on the bottom edge.
        {{1920, 1080}, 1080, {151, 21, 885.0f, 1070.0f}},
        {{1920, 1080}, 5000, {151, 21, 885.0f, 1070.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(badge_layout(c.window, c.box_height, kBadge), c.expected)
            << c.window.width << "x" << c.window.height << " box " << c.box_height;
    }
}

TEST(BadgeLayout, KeepsThePicturesAspect) {
    for (const std::uint32_t side : {480u, 720u, 1080u, 1440u, 2160u}) {
        const BadgeLayout layout = badge_layout(PixelSize{side * 2, side}, side, kBadge);
        const double aspect = static_cast<double>(layout.width) / layout.height;
        // Widths are whole pixels, so rounding moves the width by up to half a pixel and the ratio
        // by up to 0.5 / height.
        EXPECT_NEAR(aspect, 804.0 / 112.0, 0.5 / layout.height + 1e-9) << side;
    }
}

TEST(BadgePicture, IsAnRgbaPictureOfTheDocumentedSize) {
    auto picture = decode_png(badge_png());
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 804u);
    EXPECT_EQ(picture->height, 112u);
    // Transparent around the word, opaque in its strokes.
    std::size_t transparent = 0, opaque = 0;
    // Index 3 is the first alpha byte, and stepping by 4 visits each pixel's alpha once.
    for (std::size_t i = 3; i < picture->pixels.size(); i += 4) {
        transparent += picture->pixels[i] == 0;
        opaque += picture->pixels[i] == 255;
    }
    EXPECT_GT(transparent, picture->pixels.size() / 4 / 4);
    EXPECT_GT(opaque, picture->pixels.size() / 4 / 20);
}

}  // namespace
}  // namespace quarvelin
