// The faces as the renderer draws them now, against the stored golden pictures
// (golden_face.hpp): every channel of every pixel within 2 of 255.
#include <gtest/gtest.h>

#include <cstdlib>

#include "drive.hpp"
#include "golden_face.hpp"
#include "gpu_fixture.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"

namespace quarvelin {
namespace {

constexpr int kTolerance = 2;

struct Difference {
    int largest = 0;
    std::size_t pixels_over = 0;  // pixels with a channel beyond the tolerance
    std::uint32_t x = 0;          // where the largest is
    std::uint32_t y = 0;
};

Difference compare(const RasterImage& got, const RasterImage& want) {
    Difference d;
    for (std::uint32_t y = 0; y < want.height; ++y) {
        for (std::uint32_t x = 0; x < want.width; ++x) {
            int pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const std::size_t i = 4 * (std::size_t{y} * want.width + x) + c;
                pixel = std::max(pixel, std::abs(int{got.pixels[i]} - int{want.pixels[i]}));
            }
            if (pixel > kTolerance) ++d.pixels_over;
            if (pixel > d.largest) d = Difference{pixel, d.pixels_over, x, y};
        }
    }
    return d;
}

class GoldenFaceTest : public gpu_test::GpuTest {
protected:
    // Every case drawn now against its stored picture; the largest difference found.
    int expect_as_stored(const std::vector<golden::GoldenCase>& cases) {
        int largest = 0;
        for (const golden::GoldenCase& c : cases) {
            SCOPED_TRACE(c.name);
            const auto want = golden::read_png(golden::golden_folder() + "/" + c.name + ".png");
            EXPECT_TRUE(want) << "no golden picture " << c.name << ".png";
            if (!want) continue;
            EXPECT_EQ(want->width, golden::kWidth);
            EXPECT_EQ(want->height, golden::kHeight);
            const std::string_view face = c.face.empty() ? vembo_face_svg() : std::string_view(c.face);
            const RasterImage got = testing::draw_offscreen(face, c.settings, golden::kWidth, golden::kHeight, c.time);
            EXPECT_EQ(got.width, want->width);
            EXPECT_EQ(got.height, want->height);
            if (got.width != want->width || got.height != want->height) continue;
            const Difference d = compare(got, *want);
            EXPECT_EQ(d.pixels_over, 0u) << "largest difference " << d.largest << " at (" << d.x << ", " << d.y << ")";
            largest = std::max(largest, d.largest);
        }
        return largest;
    }
};

TEST_F(GoldenFaceTest, TheBuiltInFaceLooksAsStoredAtADozenInstants) {
    const auto cases = golden::golden_cases();
    ASSERT_EQ(cases.size(), 12u);
    std::printf("largest difference from the golden pictures: %d/255\n", expect_as_stored(cases));
}

// A carried part, a sprite and a part whose blurred shadow reaches beyond its shape.
TEST_F(GoldenFaceTest, AFaceOfOtherPartsLooksAsStored) {
    const auto cases = golden::parts_cases();
    ASSERT_EQ(cases.size(), 3u);
    std::printf("largest difference from the golden pictures: %d/255\n", expect_as_stored(cases));
}

// The comparison itself finds a changed pixel: a picture differs from itself with one
// channel moved by 3, and not with one moved by 2.
TEST(GoldenCompare, OnlyDifferencesBeyondTwoCount) {
    RasterImage a{2, 1, {10, 20, 30, 255, 40, 50, 60, 255}};
    RasterImage b = a;
    b.pixels[5] += 2;
    EXPECT_EQ(compare(b, a).pixels_over, 0u);
    EXPECT_EQ(compare(b, a).largest, 2);
    b.pixels[5] += 1;
    const Difference d = compare(b, a);
    EXPECT_EQ(d.pixels_over, 1u);
    EXPECT_EQ(d.largest, 3);
    EXPECT_EQ(d.x, 1u);
}

}  // namespace
}  // namespace quarvelin
