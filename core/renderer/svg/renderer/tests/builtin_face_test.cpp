// The whole renderer, with its real worker threads, drawing the built-in face into an
// offscreen target of its own device.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "drive.hpp"
#include "gpu_fixture.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"

namespace quarvelin {
namespace {

using gpu_test::pixel_at;
using testing::at;

// Red balls, so that they stand out from the grey grooves; no second ball.
SettingsMap red_balls() {
    SettingsMap settings;
    settings.insert("ballcolor", SettingValue::color(Rgb{255, 0, 0}));
    settings.insert("seconds", SettingValue::boolean(false));
    return settings;
}

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

// The centre of the red pixels whose distance from the middle of the image lies between
// `inner` and `outer` pixels; none without such pixels.
std::optional<Point2> red_centre(const RasterImage& image, double inner, double outer) {
    const double cx = image.width / 2.0;
    const double cy = image.height / 2.0;
    double sx = 0.0, sy = 0.0;
    int count = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double r = std::hypot(dx, dy);
            if (r < inner || r > outer) continue;
            const auto p = pixel_at(image, x, y);
            if (p[0] > 60 && p[0] > 2 * p[1] && p[0] > 2 * p[2]) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++count;
            }
        }
    }
    if (count == 0) return std::nullopt;
    return Point2{sx / count, sy / count};
}

class BuiltinFaceTest : public gpu_test::GpuTest {
protected:
    // The built-in face drawn at `time` (its first style made at that time too) once its
    // full-size layers are in.
    RasterImage draw(const ClockTime& time) {
        return testing::draw_offscreen(vembo_face_svg(), red_balls(), kSide, kSide, time);
    }

    static constexpr std::uint32_t kSide = 480;
};

// The hour ball travels round the middle on a circle of 105 of the face's 492 units; the
// face fills 90 % of the window. At 03:00:00 it stands at 3 o'clock; at 10:30:45.500 it has
// turned 10 x 30 + 30 x 0.5 + 45.5 / 120 degrees.
TEST_F(BuiltinFaceTest, TheHourBallStandsWhereTheAnglesPutIt) {
    const struct {
        ClockTime time;
        double degrees;
    } cases[] = {{at(3, 0, 0), 90.0}, {at(10, 30, 45, 500), 300.0 + 15.0 + 45.5 / 120.0}};
    const double unit = kSide * 0.9 / 492.0;  // pixels per unit of the face
    for (const auto& c : cases) {
        const RasterImage image = draw(c.time);
        ASSERT_EQ(image.width, kSide);
        const double a = c.degrees * std::numbers::pi / 180.0;
        const Point2 want{kSide / 2.0 + 105.0 * unit * std::sin(a), kSide / 2.0 - 105.0 * unit * std::cos(a)};
        const auto got = red_centre(image, 80.0 * unit, 130.0 * unit);
        ASSERT_TRUE(got) << "no hour ball at " << c.degrees << " degrees";
        EXPECT_NEAR(got->x, want.x, 4.0) << c.degrees << " degrees";
        EXPECT_NEAR(got->y, want.y, 4.0) << c.degrees << " degrees";
        // The rest of the face as drawn: the background in the corners.
        const auto corner = pixel_at(image, 3, 3);
        EXPECT_EQ(corner[0], 0);
        EXPECT_EQ(corner[3], 255);
    }
}

}  // namespace
}  // namespace quarvelin
