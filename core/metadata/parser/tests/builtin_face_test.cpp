// The built-in face: its parts, angles and layers under its options, and how it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixtures.hpp"
#include "quarvelin/metadata/style.hpp"
#include "quarvelin/svg/raster.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"

namespace quarvelin {
namespace {

using testing::at;

// Parses the built-in face text with the given settings. On a parse failure it records a test
// failure and returns an empty ClockMetadata, so the calling test keeps running and fails at its
// own checks.
ClockMetadata vembo(const SettingsMap& settings = {}) {
    Result<ClockMetadata> metadata = parse_clock_metadata(vembo_face_svg(), settings);
    EXPECT_TRUE(metadata) << metadata.error();
    return metadata ? std::move(*metadata) : ClockMetadata{};
}

// Builds a settings map with one entry, so each test case can switch one option away from its
// default.
SettingsMap with(std::string_view name, SettingValue value) {
    SettingsMap settings;
    settings.insert(name, std::move(value));
    return settings;
}

// Linear search by id that returns the first match. On a miss it records a failure and returns the
// first element, so the caller still gets a reference to work with.
const ClockElement& element(const ClockMetadata& metadata, std::string_view id) {
    for (const ClockElement& candidate : metadata.elements) {
        if (candidate.id == id) return candidate;
    }
    ADD_FAILURE() << "no element " << id;
    return metadata.elements.front();
}

// std::get throws if the part's transform is not a Rotate. Otherwise the part's angle formula is
// evaluated at the given time, in degrees.
float angle(const ClockMetadata& metadata, std::string_view id, const ClockTime& time) {
    return std::get<Rotate>(element(metadata, id).transform).angle_expr.number_at(time);
}

// The hour ball's anchor at (246, 141) is 105 units above the drawing centre (246, 246). The
// second glare's anchor at (246, 24) is 222 units above it.
TEST(BuiltinFace, HasSixCirclingPartsInDrawingOrder) {
    const ClockMetadata metadata = vembo();
    std::vector<std::string> ids;
    for (const ClockElement& part : metadata.elements) ids.push_back(part.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"hour_ball", "minute_ball", "second_ball", "hour_glare", "minute_glare",
                                             "second_glare"}));
    const Rotate& hour = std::get<Rotate>(element(metadata, "hour_ball").transform);
    ASSERT_TRUE(hour.vembo && hour.vembo->point);
    EXPECT_EQ(*hour.vembo->point, (Point{246.0f, 141.0f}));
    EXPECT_EQ(hour.vembo->anchor, "hour_ball_center");
    // The part turns about its anchor point, so no plain rotation centre is set.
    EXPECT_FALSE(hour.center);
    const Rotate& seconds = std::get<Rotate>(element(metadata, "second_glare").transform);
    EXPECT_EQ(*seconds.vembo->point, (Point{246.0f, 24.0f}));
    // size_at gives a fraction of the full size, so 0.9 stands for 90 percent.
    EXPECT_EQ(metadata.size_at(ClockTime::test_time()), 0.9f);
    EXPECT_EQ(metadata.background, (Rgb{0, 0, 0}));
    EXPECT_EQ(metadata.style_rules.size(), 3u);
    // The hands' angles read the time, but only style rules and the size count toward
    // follows_time, and neither reads the time here.
    EXPECT_FALSE(metadata.follows_time());
}

TEST(BuiltinFace, AnglesAtTheExampleTimes) {
    const ClockMetadata metadata = vembo();
    struct Case {
        ClockTime time;
        float hour, minute, second;
    };
    const Case cases[] = {
        {ClockTime::test_time(), 0.0f, 0.0f, 0.0f},
        {at(3, 0, 0, 0), 90.0f, 0.0f, 0.0f},
        {at(10, 30, 45, 500), 315.0f, 184.5f, 273.0f},
        {at(23, 59, 59, 999), 719.5f, 359.9f, 359.994f},
    };
    // Each ball and its glare must turn by the same angle so the glare stays on its ball.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(angle(metadata, "hour_ball", c.time), c.hour);
        EXPECT_FLOAT_EQ(angle(metadata, "hour_glare", c.time), c.hour);
        EXPECT_FLOAT_EQ(angle(metadata, "minute_ball", c.time), c.minute);
        EXPECT_FLOAT_EQ(angle(metadata, "minute_glare", c.time), c.minute);
        EXPECT_FLOAT_EQ(angle(metadata, "second_ball", c.time), c.second);
        EXPECT_FLOAT_EQ(angle(metadata, "second_glare", c.time), c.second);
    }
    // Only the second hand reads milliseconds, so only it moves between whole seconds.
    EXPECT_TRUE(std::get<Rotate>(element(metadata, "second_ball").transform).angle_expr.uses_variable("millisecond"));
    EXPECT_FALSE(std::get<Rotate>(element(metadata, "hour_ball").transform).angle_expr.uses_variable("millisecond"));
}

// Layers always number one more than the moving parts. Turning seconds off removes the second ball
// and glare (6 to 4), and the layers drop from 7 to 5 with them.
TEST(BuiltinFace, LayersAndPartsUnderItsOptions) {
    struct Case {
        SettingsMap settings;
        std::size_t elements;
        std::size_t layers;
        bool grooves;
    };
    const Case cases[] = {
        {SettingsMap{}, 6, 7, true},
        {with("seconds", SettingValue::boolean(false)), 4, 5, true},
        {with("grooves", SettingValue::boolean(false)), 6, 7, false},
        {with("size", SettingValue::number(60)), 6, 7, true},
    };
    for (const Case& c : cases) {
        ClockStyle style(std::string(vembo_face_svg()), vembo(c.settings));
        const StyleChange change = style.update(ClockTime::test_time());
        ASSERT_TRUE(std::holds_alternative<StyleChanged>(change));
        const StyleChanged& look = std::get<StyleChanged>(change);
        EXPECT_EQ(look.elements.size(), c.elements);
        EXPECT_EQ(look.layers.size(), c.layers);
        // Layer entries may be empty. Layer 0, the still picture under every part, must be
        // present.
        ASSERT_TRUE(look.layers[0]);
        // The still layer under everything holds the grooves unless they are switched off.
        EXPECT_EQ(look.layers[0]->find("stroke-width=\"3.385\"") != std::string::npos, c.grooves);
        EXPECT_FALSE(look.fade);
        // A second update at another time reports StyleUnchanged, although the hand angles differ,
        // because this face's look does not follow the time.
        EXPECT_TRUE(std::holds_alternative<StyleUnchanged>(style.update(at(3, 0, 0, 0))));
    }
    ClockStyle smaller(std::string(vembo_face_svg()), vembo(with("size", SettingValue::number(60))));
    // The size option is a percentage: 60 becomes 0.6.
    EXPECT_EQ(std::get<StyleChanged>(smaller.update(ClockTime::test_time())).size, 0.6f);
}

// Channels are widened to int so that differences between them may go below zero.
struct Pixel {
    int r, g, b, a;
};

// Row-major RGBA at 4 bytes per pixel. For example (351, 246) on a 492-wide image starts at (246 *
// 492 + 351) * 4 = 485532. Coordinates are not checked against the image size.
Pixel pixel(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return Pixel{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Draws premultiplied `top` over `canvas`, shifted by whole pixels.
void draw_over(RasterImage& canvas, const RasterImage& top, int dx, int dy) {
    for (std::uint32_t y = 0; y < top.height; ++y) {
        for (std::uint32_t x = 0; x < top.width; ++x) {
            const long tx = static_cast<long>(x) + dx;
            const long ty = static_cast<long>(y) + dy;
            // Source pixels that land outside the canvas after the shift are dropped.
            if (tx < 0 || ty < 0 || tx >= canvas.width || ty >= canvas.height) continue;
            const std::uint8_t* src = &top.pixels[(static_cast<std::size_t>(y) * top.width + x) * 4];
            std::uint8_t* dst = &canvas.pixels[(static_cast<std::size_t>(ty) * canvas.width + tx) * 4];
            for (int c = 0; c < 4; ++c) {
                // Premultiplied source-over: out = src + dst * (255 - srcA) / 255, with +127 to
                // round the division. For src 100 at alpha 128 over dst 200: (200 * 127 + 127) /
                // 255 = 100, so the result is 200.
                dst[c] = static_cast<std::uint8_t>(src[c] + (dst[c] * (255 - src[3]) + 127) / 255);
            }
        }
    }
}

// How far a circling part has moved at the time: it keeps upright, so its anchor point
// travels on the circle about the centre of the drawing, clockwise from where it is drawn.
std::pair<int, int> vembo_offset(const ClockElement& part, const ClockTime& time) {
    const Rotate& rotate = std::get<Rotate>(part.transform);
    const Point anchor = *rotate.vembo->point;
    // Degrees to radians. With y pointing down in the drawing, a positive angle turns the anchor
    // clockwise on screen.
    const double radians = rotate.angle_expr.number_at(time) * std::numbers::pi / 180.0;
    // The anchor is taken relative to the centre (246, 246) of the 492 x 492 drawing.
    const double dx = anchor.x - 246.0;
    const double dy = anchor.y - 246.0;
    const double x = dx * std::cos(radians) - dy * std::sin(radians);
    const double y = dx * std::sin(radians) + dy * std::cos(radians);
    // Returns how far the anchor moved, rounded to whole pixels for draw_over. Hour ball at 90°:
    // dx = 0, dy = -105, giving x = 105 and y = 0, so the offset is (105, 105) and the ball lands
    // on (351, 246).
    return {static_cast<int>(std::lround(x - dx)), static_cast<int>(std::lround(y - dy))};
}

// One frame of the face at 492 x 492 as the clock composes it: layer 0, element 0,
// layer 1, element 1 and so on, each element moved to where the time puts it.
RasterImage draw_frame(const SettingsMap& settings, const ClockTime& time) {
    const ClockMetadata metadata = vembo(settings);
    ClockStyle style(std::string(vembo_face_svg()), metadata);
    StyleChange change = style.update(time);
    EXPECT_TRUE(std::holds_alternative<StyleChanged>(change));
    const StyleChanged& look = std::get<StyleChanged>(change);
    // The whole styled text is parsed once so that each part can be rasterized where it is drawn.
    Result<RenderTree> tree = parse_svg_tree(look.svg);
    EXPECT_TRUE(tree) << tree.error();
    // The canvas starts fully transparent. No background colour is painted, so uncovered pixels
    // keep alpha 0.
    RasterImage canvas{492, 492, std::vector<std::uint8_t>(492 * 492 * 4, 0)};
    // Layer k goes under part k and layer k + 1 over it. The last layer has no part after it,
    // since layers outnumber parts by one.
    for (std::size_t k = 0; k < look.layers.size(); ++k) {
        if (look.layers[k]) {
            Result<RasterImage> layer = rasterize_svg(*look.layers[k], 492, 492);
            EXPECT_TRUE(layer) << layer.error();
            if (layer) draw_over(canvas, *layer, 0, 0);
        }
        if (k < look.elements.size()) {
            // The part is drawn unrotated and only shifted, because it keeps upright while it
            // circles.
            Result<RasterImage> part = rasterize_element_in_place(*tree, look.elements[k].id, 492, 492);
            EXPECT_TRUE(part) << part.error();
            const auto [dx, dy] = vembo_offset(look.elements[k], time);
            if (part) draw_over(canvas, *part, dx, dy);
        }
    }
    return canvas;
}

// At 03:00:00.000 the hour angle is 90 and the minute and second angles are 0.
RasterImage draw_at_three(const SettingsMap& settings) { return draw_frame(settings, at(3, 0, 0, 0)); }

TEST(BuiltinFacePixels, TheHourBallStandsAtThreeTintedTowardsTheBallColour) {
    const RasterImage silver = draw_at_three(SettingsMap{});
    // The ball's body at 3 o'clock: opaque and grey like the default #c0c0c0.
    const Pixel ball = pixel(silver, 351, 246);
    EXPECT_EQ(ball.a, 255);
    // A channel spread of at most 12 counts as grey, and a red above 20 rules out black.
    EXPECT_LE(std::max({ball.r, ball.g, ball.b}) - std::min({ball.r, ball.g, ball.b}), 12)
        << ball.r << " " << ball.g << " " << ball.b;
    EXPECT_GT(ball.r, 20);
    // Where it was drawn, at 12 o'clock of the inner groove, only the groove floor is left.
    const Pixel old_place = pixel(silver, 246, 141);
    // Every channel below 20 means nothing bright is left where the ball started.
    EXPECT_LT(std::max({old_place.r, old_place.g, old_place.b}), 20);

    // The gold it is drawn in, with the reference colour as the ball colour.
    const RasterImage gold = draw_at_three(with("ballcolor", SettingValue::color(Rgb{0xc3, 0x8d, 0x22})));
    const Pixel golden = pixel(gold, 351, 246);
    // Red exceeding blue by more than 60 shows the ball took on the gold colour.
    EXPECT_GT(golden.r - golden.b, 60) << golden.r << " " << golden.g << " " << golden.b;
}

TEST(BuiltinFacePixels, GroovesGoAwayWithTheirOption) {
    // The outer groove at 3 o'clock: no ball stands there at 03:00.
    EXPECT_EQ(pixel(draw_at_three(SettingsMap{}), 468, 246).a, 255);
    const RasterImage bare = draw_at_three(with("grooves", SettingValue::boolean(false)));
    // Without grooves, nothing covers this pixel and the canvas stays transparent there.
    EXPECT_EQ(pixel(bare, 468, 246).a, 0);
    EXPECT_EQ(pixel(bare, 351, 246).a, 255);  // the balls remain
}

}  // namespace
}  // namespace quarvelin
