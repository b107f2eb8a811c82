/*
 * Uploads images of several sizes, draws each at its own size over transparent black with the
 * static pipeline, and checks that the read-back bytes equal the source exactly.
 */
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"

namespace quarvelin::gpu_test {
namespace {

struct UploadCase {
    std::uint32_t width;
    std::uint32_t height;
};

class UploadTest : public GpuTest, public ::testing::WithParamInterface<UploadCase> {};

// Every pixel different, premultiplied (no channel above alpha).
Rgba distinct_pixel(std::uint32_t x, std::uint32_t y) {
    // Alpha runs from 128 to 255, and each colour is taken modulo alpha + 1, so no channel exceeds
    // alpha; at (1, 2) this gives a = 161, r = 33, g = 37, b = 11.
    const auto a = static_cast<std::uint8_t>(128 + (x * 7 + y * 13) % 128);
    return {static_cast<std::uint8_t>((x * 31 + y) % (a + 1u)), static_cast<std::uint8_t>((y * 17 + x * 3) % (a + 1u)),
            static_cast<std::uint8_t>((x + y * 5) % (a + 1u)), a};
}

TEST_P(UploadTest, ImageComesBackUnchanged) {
    const auto [width, height] = GetParam();
    const RasterImage image = make_image(width, height, distinct_pixel);
    const GpuTexture texture = upload_texture(*gpu_, image, "Layer");
    ASSERT_TRUE(texture.texture && texture.view && texture.bind_group);
    EXPECT_EQ(texture.width(), width);
    EXPECT_EQ(texture.height(), height);

    // Drawn over transparent black at its own size, every target pixel is one texel.
    const ClockPipelines& pipelines = shared_pipelines();
    const RasterImage back = render(*gpu_, pipelines, width, height, {0, 0, 0, 0},
                                    {{pipelines.static_pipeline.get(), {texture.bind_group.get()}, {}}});
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    // Compared byte for byte, so any slip in row layout shows up.
    EXPECT_EQ(back.pixels, image.pixels);
}

// Row bytes: 1 wide has 4, 67 wide has 268, 64 wide exactly 256, and 3 wide has 12 over 70 rows.
INSTANTIATE_TEST_SUITE_P(Sizes, UploadTest,
                         ::testing::Values(UploadCase{1, 1},   // 4 bytes per row
                                           UploadCase{67, 5},  // rows not a multiple of 64
                                           UploadCase{64, 3}, UploadCase{3, 70}),
                         [](const auto& info) {
                             // Names each case like 67x5.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace quarvelin::gpu_test
