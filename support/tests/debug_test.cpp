/*
 * Checks the debug-text helpers: quoted, escaped strings, and records, variants, options, lists
 * and pairs built from parts that are already text.
 */
#include <gtest/gtest.h>

#include "quarvelin/support/debug.hpp"

namespace quarvelin {
namespace {

TEST(DebugText, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(debug_text("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(debug_text("back\\slash"), "\"back\\\\slash\"");
    EXPECT_EQ(debug_text("l1\nl2\r\t"), "\"l1\\nl2\\r\\t\"");
    EXPECT_EQ(debug_text(std::string_view("\0\x1b\x7f", 3)), "\"\\0\\u{1b}\\u{7f}\"");
    EXPECT_EQ(debug_text("héllo 'x'"), "\"héllo 'x'\"");
    // escape_debug adds no surrounding quotes, and the lone byte 0xff, which is not valid UTF-8,
    // becomes \x and its hex.
    EXPECT_EQ(escape_debug("\xff"), "\\xff");
}

TEST(DebugForms, RecordsVariantsOptionsListsPairs) {
    EXPECT_EQ(debug_record("BoundsRect", {{"x", "1.0"}, {"y", "-2.5"}}), "BoundsRect { x: 1.0, y: -2.5 }");
    EXPECT_EQ(debug_record("Unit", {}), "Unit");
    EXPECT_EQ(debug_variant("Some", "3"), "Some(3)");
    EXPECT_EQ(debug_option(std::nullopt), "None");
    EXPECT_EQ(debug_option(std::string("\"a\"")), "Some(\"a\")");
    EXPECT_EQ(debug_list({}), "[]");
    EXPECT_EQ(debug_list({"1", "2"}), "[1, 2]");
    EXPECT_EQ(debug_pair("1.0", "2.0"), "(1.0, 2.0)");
    EXPECT_EQ(debug_bool(false), "false");
}

}  // namespace
}  // namespace quarvelin
