/*
 * Checks the arithmetic behind glyph and sprite elements without a GPU. It covers stepping a
 * ClockTime back across day, month, leap-year and year boundaries, and finding a fade's start
 * frame and progress from a frame history. It also covers clamping a formula value to a frame
 * index, turning a pixel rectangle into clip-space corners, and placing and scaling a glyph. The
 * history helper builds frame functions from listed change times, so detect_fade meets exact
 * millisecond boundaries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarvelin/renderer/svg/element/glyph.hpp"
#include "quarvelin/renderer/svg/element/sprite.hpp"
#include "test_elements.hpp"

namespace quarvelin {
namespace {

using element_test::at;
using element_test::formula;

TEST(TimeEarlier, MovesBackAcrossMidnightIntoEarlierDates) {
    struct Case {
        ClockTime time;
        std::uint64_t ms;
        ClockTime expected;
    };
    // 2024 is a leap year, so 1 March steps back into 29 February, while 2023 gives 28 February.
    // The last case goes back two days to 29 April 00:00:00.010, then 20 ms more into 28 April.
    const Case cases[] = {
        {at(2024, 5, 1, 10, 0, 0, 500), 400, at(2024, 5, 1, 10, 0, 0, 100)},
        {at(2024, 5, 1, 10, 0, 0, 500), 500, at(2024, 5, 1, 10, 0, 0, 0)},
        {at(2024, 3, 1, 0, 0, 0, 50), 100, at(2024, 2, 29, 23, 59, 59, 950)},  // leap day
        {at(2023, 3, 1, 0, 0, 0, 50), 100, at(2023, 2, 28, 23, 59, 59, 950)},
        {at(2000, 1, 1, 0, 0, 0, 0), 1, at(1999, 12, 31, 23, 59, 59, 999)},
        {at(2024, 5, 1, 0, 0, 0, 0), kMillisPerDay, at(2024, 4, 30, 0, 0, 0, 0)},
        {at(2024, 5, 1, 0, 0, 0, 10), 2 * kMillisPerDay + 20, at(2024, 4, 28, 23, 59, 59, 990)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(time_earlier(c.time, c.ms), c.expected) << c.ms;
    }
    // Time of day runs from 0 to kMillisPerDay - 1.
    EXPECT_EQ(time_of_day_ms(at(2024, 5, 1, 23, 59, 59, 999)), kMillisPerDay - 1);
}

// Frames by how many milliseconds ago: `changes` lists (ms ago, frame shown from then on),
// newest first; before the last entry the frame is `oldest`.
std::function<std::uint32_t(std::uint64_t)> history(std::vector<std::pair<std::uint64_t, std::uint32_t>> changes,
                                                    std::uint32_t oldest) {
    // Returns the frame of the first entry whose age is at least `ago`. For {{50, 2}, {150, 1}}
    // with oldest 0: 30 ms ago gives 2, 100 gives 1 and 200 gives 0.
    return [changes, oldest](std::uint64_t ago) {
        for (const auto& [since, frame] : changes) {
            // With <=, a frame already shows at the very moment it changed, so a change 0 ms ago
            // is found.
            if (ago <= since) return frame;
        }
        return oldest;
    };
}

TEST(DetectFade, FindsTheChangeToTheMillisecond) {
    struct Case {
        const char* name;
        std::function<std::uint32_t(std::uint64_t)> frames;
        std::uint32_t current;
        std::uint64_t fade;
        FadeState expected;
    };
    // Progress is the newest change's age over the fade length, e.g. 100 / 400 = 0.25 from frame
    // 6. A change exactly 400 ms old, no change at all, or a zero fade each give the default
    // state, which is not fading.
    const Case cases[] = {
        {"100 ms into 400", history({{100, 7}}, 6), 7, 400, {true, 6, 0.25f}},
        {"just changed", history({{0, 7}}, 6), 7, 400, {true, 6, 0.0f}},
        {"399 ms into 400", history({{399, 7}}, 6), 7, 400, {true, 6, 399.0f / 400.0f}},
        {"over after 400 ms", history({{400, 7}}, 6), 7, 400, {}},
        {"no change", history({}, 7), 7, 400, {}},
        {"no fade", history({{10, 7}}, 6), 7, 0, {}},
        {"1 ms fade", history({{0, 7}}, 6), 7, 1, {true, 6, 0.0f}},
        // A frame that changes again during a fade restarts it against the newest change.
        {"changed twice", history({{50, 2}, {150, 1}}, 0), 2, 400, {true, 1, 0.125f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detect_fade(c.frames, c.current, c.fade), c.expected) << c.name;
    }
}

// At 00:00:00.100 on 1 January, 100 ms back lands on 31 December 23:59:59, so the seconds digit
// fades from 59 with progress 0.25.
TEST(DetectFade, ComparesWithThePreviousDayAfterMidnight) {
    // The seconds digit turned from 59 to 0 at midnight, 100 ms ago.
    const ValueExpression seconds = formula("$second");
    const ClockTime now = at(2024, 1, 1, 0, 0, 0, 100);
    const auto frame = [&](std::uint64_t ago) { return frame_index(seconds.number_at(time_earlier(now, ago)), 59); };
    const FadeState state = detect_fade(frame, frame(0), 400);
    EXPECT_EQ(state, (FadeState{true, 59, 0.25f}));

    // A formula of the date: the day before is 31, not 0 or 1.
    const ValueExpression day = formula("$day");
    // Clamping to 40 leaves the previous day's 31 as it is.
    const auto day_frame = [&](std::uint64_t ago) { return frame_index(day.number_at(time_earlier(now, ago)), 40); };
    EXPECT_EQ(detect_fade(day_frame, day_frame(0), 400), (FadeState{true, 31, 0.25f}));
}

// Values lose their fraction (4.9 gives 4). Negatives and NaN give 0, and anything above the last
// index, even 1e30, saturates at that index.
TEST(FrameIndex, CutsAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, std::uint32_t> cases[] = {{12.0f, 9}, {-3.0f, 0}, {nan, 0}, {4.9f, 4},
                                                     {9.0f, 9},  {1e30f, 9}, {0.0f, 0}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(frame_index(value, 9), expected) << value;
    EXPECT_EQ(frame_index(3.0f, 0), 0u);
}

TEST(PixelQuad, WholeWindowIsTheFaceQuad) {
    const auto quad = pixel_quad(0, 0, 640, 480, PixelSize{640, 480});
    for (std::size_t i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(quad[i].position[k], kFullWindowQuad[i].position[k]);
        for (int k = 0; k < 2; ++k) EXPECT_FLOAT_EQ(quad[i].tex_coords[k], kFullWindowQuad[i].tex_coords[k]);
    }
    // A 320 x 120 rectangle at the top left of 640 x 480 spans x from -1 to 320 / 640 * 2 - 1 = 0.
    // It spans y from 1 down to 1 - 120 / 480 * 2 = 0.5, because pixel y grows downward while clip
    // y grows upward.
    const auto corner = pixel_quad(0, 0, 320, 120, PixelSize{640, 480});
    EXPECT_FLOAT_EQ(corner[0].position[0], -1.0f);  // left
    EXPECT_FLOAT_EQ(corner[0].position[1], 0.5f);   // bottom
    EXPECT_FLOAT_EQ(corner[2].position[0], 0.0f);   // right
    EXPECT_FLOAT_EQ(corner[2].position[1], 1.0f);   // top
}

TEST(GlyphRect, CentresOnTheMarkerByTheFramesOwnInk) {
    GlyphFrame frame;
    frame.ink_box = CanvasBox{12.0f, 8.0f, 18.0f, 20.0f};  // ink middle x = 15
    frame.origin = CanvasPoint{10.0f, 6.0f};
    frame.image_size = PixelSize{20, 30};
    // x = (40 - 15 + 10) * 2 + 5 = 75, y = (30 - 14 + 6) * 2 + 7 = 51
    EXPECT_EQ(glyph_rect(frame, 14.0f, Point{40, 30}, 2.0f, CanvasPoint{5, 7}), (GlyphRect{75, 51, 20, 30}));
    // Halves round away from zero.
    EXPECT_EQ(glyph_rect(frame, 14.0f, Point{40.25f, 30}, 2.0f, CanvasPoint{5, 7}).x, 76);
    // Worked: 40.25 gives (40.25 - 15 + 10) * 2 + 5 = 75.5, which becomes 76; -40.25 gives (-40.25
    // - 15 + 10) * 2 + 0 = -90.5, which becomes -91.
    EXPECT_EQ(glyph_rect(frame, 14.0f, Point{-40.25f, 30}, 2.0f, CanvasPoint{0, 7}).x, -91);
    // Not a number gives 0.
    EXPECT_EQ(glyph_rect(frame, std::nanf(""), Point{40, 30}, 2.0f, CanvasPoint{5, 7}).y, 0);
}

// The scale is the smaller of the two ratios. 200 / 100 = 2 against 100 / 100 = 1 gives 1, and 300
// / 100 = 3 against 900 / 100 = 9 gives 3.
TEST(GlyphScale, FitsTheDocumentIntoTheBox) {
    EXPECT_FLOAT_EQ(glyph_scale(PixelSize{200, 100}, CanvasSize{100, 100}), 1.0f);
    EXPECT_FLOAT_EQ(glyph_scale(PixelSize{300, 900}, CanvasSize{100, 100}), 3.0f);
}

}  // namespace
}  // namespace quarvelin
