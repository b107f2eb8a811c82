/*
 * Checks on the GPU that BadgeRenderer lays its picture out in the strip below the fitted box and
 * paints nowhere else. It also checks that data which is not a PNG picture fails prepare with the
 * decoder's message and leaves no layout.
 */
#include "element_fixture.hpp"
#include "quarvelin/renderer/svg/element/badge.hpp"

namespace quarvelin::element_test {
namespace {

using gpu_test::pixel_at;

constexpr std::string_view kFace = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";

using BadgeGpuTest = ElementGpuTest;

TEST_F(BadgeGpuTest, DrawnInItsRectangleBelowTheBox) {
    const PixelSize window{1000, 500};
    const Preparing preparing(*gpu_, pipelines(), std::string(kFace), window, PixelSize{400, 400});
    BadgeRenderer badge;
    ASSERT_TRUE(badge.prepare(preparing.context()));
    // With a 500-high window the badge is 10 high and 72 wide, and x is (1000 - 72) / 2 = 464. The
    // 400-high box centred in 500 ends at 450, so the strip's middle, 475, less half of 10 gives
    // 470.
    const BadgeLayout expected{72, 10, 464.0f, 470.0f};
    ASSERT_EQ(badge.layout(), expected);

    const RasterImage image = draw(window, {&badge}, ClockTime::test_time());
    std::size_t inside = 0;
    std::size_t outside = 0;
    for (std::uint32_t y = 0; y < window.height; ++y) {
        for (std::uint32_t x = 0; x < window.width; ++x) {
            if (pixel_at(image, x, y)[3] == 0) continue;
            const bool in = x >= 464 && x < 464 + 72 && y >= 470 && y < 480;
            (in ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 72u * 10u / 5u);  // the word covers a good part of its rectangle
    EXPECT_EQ(outside, 0u);
}

TEST_F(BadgeGpuTest, APictureThatDoesNotDecodeFailsThePreparation) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kFace), PixelSize{100, 100}, PixelSize{90, 90});
    BadgeRenderer badge("not a picture");
    auto prepared = badge.prepare(preparing.context());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), "Badge does not load: the data is not a PNG picture");
    EXPECT_FALSE(badge.layout());
}

}  // namespace
}  // namespace quarvelin::element_test
