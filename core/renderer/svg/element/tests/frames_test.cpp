/*
 * Pins find_frames, which counts the groups named prefix_N in a drawing and requires them to be
 * numbered from 0 without gaps. Also pins parse_frame_index, which reads N as a 32-bit number.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarvelin/renderer/svg/element/element_renderer.hpp"

namespace quarvelin {
namespace {

// Ids are pasted into the text unescaped, so they must not hold quotes.
std::string drawing_with_ids(std::initializer_list<std::string_view> ids) {
    std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)";
    for (const auto id : ids) text += "<g id=\"" + std::string(id) + "\"/>";
    return text + "</svg>";
}

TEST(FindFrames, CountsFramesNumberedFromZero) {
    struct Case {
        std::initializer_list<std::string_view> ids;
        std::uint32_t expected;
    };
    // Duplicates count once, and leading zeros read as the same number. Ids with no digits, with
    // other characters or with another prefix are ignored. 99999999999 does not fit in 32 bits and
    // is no frame.
    const Case cases[] = {
        {{"digit_0", "digit_1", "digit_1"}, 2},
        {{"digit_1", "digit_01", "digit_0", "digit_2"}, 3},  // digit_01 is frame 1 again
        {{"digit_0", "digit_", "digit_x", "digit_1a", "digitx_1", "other_1"}, 1},
        {{"digit_0", "digit_99999999999"}, 1},  // beyond 32 bits: not a frame
    };
    for (const Case& c : cases) {
        auto count = find_frames(drawing_with_ids(c.ids), "digit");
        ASSERT_TRUE(count) << count.error();
        EXPECT_EQ(*count, c.expected);
    }
}

TEST(FindFrames, NamesTheFirstMissingFrame) {
    // The first gap is named: with only 0 and 2 present, frame 1 is missing.
    auto gap = find_frames(drawing_with_ids({"digit_0", "digit_2"}), "digit");
    ASSERT_FALSE(gap);
    EXPECT_EQ(gap.error(), "frame digit_1 is missing: frames are numbered from 0 without gaps");

    auto no_zero = find_frames(drawing_with_ids({"digit_1"}), "digit");
    ASSERT_FALSE(no_zero);
    EXPECT_EQ(no_zero.error(), "frame digit_0 is missing: frames are numbered from 0 without gaps");

    // A drawing with no frame at all gets its own message.
    auto none = find_frames(drawing_with_ids({"hand"}), "digit");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no frames digit_0, digit_1 and on in the drawing");
}

TEST(FindFrames, LooksInsideMetadataToo) {
    // d_0 sits inside metadata and still counts, so frames are found anywhere in the document.
    const std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                             R"(<metadata><g id="d_0"/></metadata><g id="d_1"/></svg>)";
    auto count = find_frames(text, "d");
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 2u);
}

TEST(FindFrames, ReportsUnreadableText) {
    auto broken = find_frames("<svg><g></svg>", "d");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Failed to parse SVG: ")) << broken.error();
}

TEST(ParseFrameIndex, ReadsTheDigitsAfterTheUnderscore) {
    // 2 is where the digits begin in these ids. 4294967295 is the largest 32-bit value and one
    // more is refused, as are ids with no digits or with trailing letters.
    EXPECT_EQ(parse_frame_index("d_007", 2), 7u);
    EXPECT_EQ(parse_frame_index("d_4294967295", 2), 4294967295u);
    EXPECT_EQ(parse_frame_index("d_4294967296", 2), std::nullopt);
    EXPECT_EQ(parse_frame_index("d_", 2), std::nullopt);
    EXPECT_EQ(parse_frame_index("d_1x", 2), std::nullopt);
}

}  // namespace
}  // namespace quarvelin
