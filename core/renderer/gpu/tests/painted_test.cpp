// The painted box of an image and the region of the face a texture can change.
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"

namespace quarvelin {
namespace {

using gpu_test::Rgba;

// A width x height image, transparent but for the listed pixels.
RasterImage with_pixels(std::uint32_t width, std::uint32_t height,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>> at, Rgba value) {
    return gpu_test::make_image(width, height, [&](std::uint32_t x, std::uint32_t y) {
        for (const auto& [px, py] : at) {
            if (px == x && py == y) return value;
        }
        return Rgba{0, 0, 0, 0};
    });
}

TEST(PaintedBox, HoldsEveryPixelThatIsNotWhollyTransparent) {
    const struct {
        const char* name;
        RasterImage image;
        std::optional<TexelBox> want;
    } cases[] = {
        {"nothing painted", with_pixels(8, 6, {}, {}), std::nullopt},
        {"one pixel", with_pixels(8, 6, {{3, 2}}, {0, 0, 0, 255}), TexelBox{3, 2, 4, 3}},
        {"two corners", with_pixels(8, 6, {{0, 5}, {7, 0}}, {9, 9, 9, 9}), TexelBox{0, 0, 8, 6}},
        // A faint shadow counts: alpha 1 is still drawn.
        {"alpha 1", with_pixels(8, 6, {{5, 4}, {2, 1}}, {0, 0, 0, 1}), TexelBox{2, 1, 6, 5}},
        // Not premultiplied, colour alone still adds to what is below.
        {"colour without alpha", with_pixels(8, 6, {{6, 3}}, {0, 1, 0, 0}), TexelBox{6, 3, 7, 4}},
        {"empty image", RasterImage{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(painted_box(c.image), c.want) << c.name;
    }
}

TEST(PaintedBox, GrownWithinTheImage) {
    EXPECT_EQ(grown(TexelBox{3, 2, 4, 3}, 1, 8, 6), (TexelBox{2, 1, 5, 4}));
    EXPECT_EQ(grown(TexelBox{0, 0, 8, 6}, 1, 8, 6), (TexelBox{0, 0, 8, 6}));
    EXPECT_EQ(grown(TexelBox{1, 5, 7, 6}, 2, 8, 6), (TexelBox{0, 3, 8, 6}));
}

// The region is the painted box and a texel more on each side, in face coordinates.
TEST(DrawnRegion, ThePaintedBoxAndATexelRoundIt) {
    EXPECT_EQ(drawn_region(TexelBox{2, 1, 5, 4}, 10, 8), (FaceRegion{0.1f, 0.0f, 0.6f, 0.625f}));
    EXPECT_TRUE(drawn_region(std::nullopt, 10, 8).empty());
    EXPECT_FALSE(drawn_region(TexelBox{0, 0, 1, 1}, 1, 1).empty());
}

class PaintedUploadTest : public gpu_test::GpuTest {};

// The upload keeps the painted box of what it uploaded: the region follows it.
TEST_F(PaintedUploadTest, AnUploadedTextureKnowsWhereItIsPainted) {
    const ClockPipelines set = create_clock_pipelines(*gpu_, gpu_test::kTargetFormat);
    const GpuTexture texture = upload_texture(*gpu_, set, with_pixels(10, 8, {{2, 1}, {4, 3}}, {1, 2, 3, 4}), "Layer");
    EXPECT_EQ(texture.painted, (TexelBox{2, 1, 5, 4}));
    EXPECT_EQ(texture.region(), (FaceRegion{0.1f, 0.0f, 0.6f, 0.625f}));
    const GpuTexture blank = upload_texture(*gpu_, set, with_pixels(10, 8, {}, {}), "Layer");
    EXPECT_TRUE(blank.region().empty());
    EXPECT_TRUE(GpuTexture{}.region().empty()) << "an absent texture draws nothing";
}

}  // namespace
}  // namespace quarvelin
