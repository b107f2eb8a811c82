#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/element/hand.hpp"
#include "test_elements.hpp"

namespace quarvelin {
namespace {

using element_test::formula;
using element_test::rotate_element;

constexpr CanvasSize kSquare{100.0f, 100.0f};

void expect_point(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

// The texture coordinate the dynamic shader samples for the output point (x, y).
Point sampled(const TransformUniform& u, Point output, CanvasSize document) {
    const float s = output.x / document.width;
    const float t = output.y / document.height;
    return Point{(u.x_axis[0] * s + u.y_axis[0] * t + u.shift[0]) * document.width,
                 (u.x_axis[1] * s + u.y_axis[1] * t + u.shift[1]) * document.height};
}

bool is_identity(const TransformUniform& u) {
    const TransformUniform identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
    return std::equal(std::begin(u.x_axis), std::end(u.x_axis), std::begin(identity.x_axis)) &&
           std::equal(std::begin(u.y_axis), std::end(u.y_axis), std::begin(identity.y_axis)) &&
           std::equal(std::begin(u.shift), std::end(u.shift), std::begin(identity.shift));
}

TEST(HandMap, StepsAndCarriers) {
    struct Case {
        const char* name;
        std::vector<MotionStep> steps;
        Point from;
        Point to;
    };
    const Case cases[] = {
        // Without a centre the middle of the document; 90 turns clockwise on the screen.
        {"quarter turn", {{90.0f, std::nullopt, std::nullopt, false}}, {60, 50}, {50, 60}},
        {"about a centre", {{180.0f, Point{20, 20}, std::nullopt, false}}, {30, 20}, {10, 20}},
        // The part turns about its own centre first, then its parent carries the result.
        {"carried",
         {{90.0f, Point{70, 50}, std::nullopt, false}, {90.0f, Point{50, 50}, std::nullopt, false}},
         {80, 50},
         {40, 70}},
        // absolute_angle: the part keeps its own turn; only its centre rides along.
        {"carried, absolute angle",
         {{90.0f, Point{70, 50}, std::nullopt, true}, {90.0f, Point{50, 50}, std::nullopt, false}},
         {80, 50},
         {50, 80}},
        // vembo: the point travels round the centre, the part moves without turning.
        {"vembo half turn", {{180.0f, Point{50, 50}, Point{50, 20}, false}}, {55, 25}, {55, 85}},
        {"vembo quarter turn", {{90.0f, Point{50, 50}, Point{50, 20}, false}}, {50, 20}, {80, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandMap map = hand_map(c.steps, kSquare);
        expect_point(map.apply(c.from), c.to);
        // The uniform samples the drawing point that lands at each output point.
        expect_point(sampled(hand_uniform(map, kSquare), c.to, kSquare), c.from);
    }
}

TEST(HandMap, UniformOfAWideDocumentSamplesTheRightPoint) {
    const CanvasSize wide{200.0f, 50.0f};
    const std::vector<MotionStep> steps{{30.0f, Point{120, 20}, std::nullopt, false},
                                        {-45.0f, Point{90, 30}, std::nullopt, false}};
    const HandMap map = hand_map(steps, wide);
    const TransformUniform uniform = hand_uniform(map, wide);
    for (const Point p : {Point{0, 0}, Point{150, 40}, Point{120, 20}})
        expect_point(sampled(uniform, map.apply(p), wide), p);
}

TEST(HandMap, MapsThatCannotBeInvertedDrawThePartUnmoved) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(is_identity(hand_uniform(hand_map({{nan, std::nullopt, std::nullopt, false}}, kSquare), kSquare)));
    EXPECT_TRUE(is_identity(hand_uniform(hand_map({{inf, std::nullopt, std::nullopt, false}}, kSquare), kSquare)));
    // Squeezed to a line, or nearly (|det| at most 2^-36).
    EXPECT_TRUE(is_identity(hand_uniform(HandMap{1, 1, 1, 1, 0, 0}, kSquare)));
    EXPECT_TRUE(is_identity(hand_uniform(HandMap{std::ldexp(1.0f, -36), 0, 0, 1, 0, 0}, kSquare)));
    EXPECT_FALSE(is_identity(hand_uniform(HandMap{std::ldexp(1.0f, -35), 0, 0, 1, 0, 0}, kSquare)));
    // A finite map whose inverse is not finite.
    EXPECT_TRUE(is_identity(hand_uniform(HandMap{1e-5f, 0, 0, 1e-5f, 1e35f, 0}, kSquare)));
}

TEST(HandMotions, OwnStepFirstThenTheCarrierChain) {
    ClockElement element = rotate_element("moon", "$second * 6", Point{10, 20});
    Rotate& rotate = std::get<Rotate>(element.transform);
    rotate.vembo = Vembo{std::nullopt, Point{10, 5}};
    rotate.carrier = Carrier{"earth",
                             false,
                             {Motion{formula("$minute"), Point{50, 50}, std::nullopt, false},
                              Motion{formula("$millisecond"), std::nullopt, std::nullopt, true}}};
    const std::vector<Motion> motions = hand_motions(element);
    ASSERT_EQ(motions.size(), 3u);
    EXPECT_EQ(motions[0].angle_expr.source(), "$second * 6");
    EXPECT_EQ(motions[0].center, (Point{10, 20}));
    EXPECT_EQ(motions[0].vembo_point, (Point{10, 5}));
    EXPECT_FALSE(motions[0].absolute_angle);
    EXPECT_EQ(motions[1].angle_expr.source(), "$minute");
    EXPECT_EQ(motions[2].angle_expr.source(), "$millisecond");

    auto hand = HandRenderer::create(element);
    ASSERT_TRUE(hand) << hand.error();
    EXPECT_TRUE((*hand)->is_animating());  // a carrier reads $millisecond
    EXPECT_TRUE((*hand)->uses_dynamic_pipeline());
}

TEST(HandRenderer, AnimatesOnlyWithMilliseconds) {
    EXPECT_TRUE((*HandRenderer::create(rotate_element("h", "$millisecond * 0.36")))->is_animating());
    EXPECT_FALSE((*HandRenderer::create(rotate_element("h", "$second * 6")))->is_animating());
    const auto hand = HandRenderer::create(rotate_element("h", "$second * 6"));
    const auto steps = (*hand)->steps_at(element_test::at(2024, 5, 1, 10, 20, 15, 0));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(steps[0].angle, 90.0f);
}

TEST(HandRenderer, RefusesASprite) {
    auto hand = HandRenderer::create(element_test::sprite_element("s", "1", "frame"));
    ASSERT_FALSE(hand);
    EXPECT_TRUE(hand.error().starts_with("HandRenderer requires Rotate transform, got Sprite")) << hand.error();
}

}  // namespace
}  // namespace quarvelin

namespace quarvelin {
namespace {

// For turned, carried and squeezed maps: the cropped texture is sampled at the same texel of
// the canvas as the whole one at every point of the face, and the region of the face that
// shows the box holds every point that samples inside it.
TEST(CroppedHand, SamplesTheSameTexelsAndShowsWhereTheBoxGoes) {
    constexpr std::uint32_t kWidth = 200;
    constexpr std::uint32_t kHeight = 120;
    const TexelBox box{130, 20, 170, 50};
    const CanvasSize document{200.0f, 120.0f};
    const struct {
        const char* name;
        std::vector<MotionStep> steps;
    } cases[] = {
        {"unmoved", {}},
        {"turned", {MotionStep{73.0f, std::nullopt, std::nullopt, false}}},
        {"carried round a point", {MotionStep{200.0f, Point{60.0f, 70.0f}, Point{150.0f, 35.0f}, false}}},
        {"turned twice",
         {MotionStep{-30.0f, Point{150.0f, 35.0f}, std::nullopt, false},
          MotionStep{120.0f, std::nullopt, std::nullopt, false}}},
    };
    for (const auto& c : cases) {
        const TransformUniform whole = hand_uniform(hand_map(c.steps, document), document);
        const TransformUniform part = cropped_uniform(whole, box, kWidth, kHeight);
        const FaceRegion region = shown_region(whole, box, kWidth, kHeight);
        for (float u = 0.0f; u <= 1.0f; u += 1.0f / 64.0f) {
            for (float v = 0.0f; v <= 1.0f; v += 1.0f / 64.0f) {
                const float s = whole.x_axis[0] * u + whole.y_axis[0] * v + whole.shift[0];
                const float t = whole.x_axis[1] * u + whole.y_axis[1] * v + whole.shift[1];
                const float s2 = part.x_axis[0] * u + part.y_axis[0] * v + part.shift[0];
                const float t2 = part.x_axis[1] * u + part.y_axis[1] * v + part.shift[1];
                // Texel positions on the canvas.
                EXPECT_NEAR(box.left + s2 * box.width(), s * kWidth, 1e-3f) << c.name;
                EXPECT_NEAR(box.top + t2 * box.height(), t * kHeight, 1e-3f) << c.name;
                const bool inside_box = s2 >= 0.0f && s2 <= 1.0f && t2 >= 0.0f && t2 <= 1.0f;
                if (inside_box) {
                    EXPECT_GE(u, region.left - 1e-4f) << c.name;
                    EXPECT_LE(u, region.right + 1e-4f) << c.name;
                    EXPECT_GE(v, region.top - 1e-4f) << c.name;
                    EXPECT_LE(v, region.bottom + 1e-4f) << c.name;
                }
            }
        }
        // Not much more than the box: its area turned at most doubles it.
        const float box_area = static_cast<float>(box.width() * box.height()) / (kWidth * kHeight);
        EXPECT_LE((region.right - region.left) * (region.bottom - region.top), 2.0f * box_area + 1e-4f) << c.name;
    }
}

// A map that cannot be moved back shows the box anywhere.
TEST(CroppedHand, AFlatMapShowsTheWholeFace) {
    const TransformUniform flat{{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(shown_region(flat, TexelBox{1, 1, 2, 2}, 4, 4), FaceRegion::whole());
}

}  // namespace
}  // namespace quarvelin
