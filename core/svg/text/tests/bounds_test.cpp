/*
 * Tests find_bounds_rect and apply_bounds on whole SVG texts. Most cases wrap a body in a 400 by
 * 400 svg root built by face_with. The tests check the measured rectangle, the exact refusal
 * messages and the rewritten root start tag. They also check that applying the same bounds twice
 * changes nothing, that cropping with a tree read beforehand gives the same text and reads back to
 * an equal tree, and that UTF-16 input is refused by both functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quarvelin/svg/bounds.hpp"

namespace quarvelin {
namespace {

std::string face_with(std::string_view body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\">" + std::string(body) + "</svg>";
}

TEST(FindBoundsRect, MeasuresTheFirstElementWithTheId) {
    struct Case {
        std::string_view body;
        BoundsRect expected;
    };
    // The first element with the id in document order is measured, even inside metadata. x and y
    // default to 0, and space around a number or a leading + is accepted.
    const Case cases[] = {
        {"<rect id=\"b\" x=\"10\" y=\"-20.5\" width=\"300\" height=\"2e2\"/>", {10, -20.5f, 300, 200}},
        {"<rect id=\"b\" width=\" 12.5 \" height=\"1\"/>", {0, 0, 12.5f, 1}},
        {"<metadata><rect id=\"b\" width=\"1\" height=\"2\"/></metadata><rect id=\"b\" width=\"5\" height=\"5\"/>",
         {0, 0, 1, 2}},
        {"<g><rect id=\"b\" width=\"+3\" height=\"4\"/></g>", {0, 0, 3, 4}},
        // Rounded once to the nearest float: just above the midpoint between 1 and the
        // next float goes up, as does a value that rounds to exactly that midpoint as a double.
        {"<rect id=\"b\" x=\"1e-50\" width=\"1.00000005960464477539062500001\" height=\"3.4028235e38\"/>",
         {0, 0, std::nextafter(1.0f, 2.0f), std::numeric_limits<float>::max()}},
    };
    // Each field is compared exactly as a float, so rounding in the parser shows up here.
    for (const Case& c : cases) {
        auto bounds = find_bounds_rect(face_with(c.body), "b");
        ASSERT_TRUE(bounds) << c.body << ": " << bounds.error();
        EXPECT_EQ(bounds->x, c.expected.x) << c.body;
        EXPECT_EQ(bounds->y, c.expected.y) << c.body;
        EXPECT_EQ(bounds->width, c.expected.width) << c.body;
        EXPECT_EQ(bounds->height, c.expected.height) << c.body;
    }
}

TEST(FindBoundsRect, RefusesWithMessages) {
    struct Case {
        std::string_view body;
        std::string_view id;
        std::string_view message;
    };
    // Ids are matched exactly, with case and spaces significant. The message quotes the id with
    // its quote, backslash and newline escaped. A transform on the rect or on an ancestor is
    // refused even when empty, and a missing height is refused like a bad one.
    const Case cases[] = {
        {"<rect id=\"b\" width=\"1\" height=\"1\"/>", "B", "bounds \"B\": there is no element with this id"},
        {"<rect id=\"b\" width=\"1\" height=\"1\"/>", " b", "bounds \" b\": there is no element with this id"},
        {"<rect id=\"b\" width=\"1\" height=\"1\"/>", "a\"\\\n",
         "bounds \"a\\\"\\\\\\n\": there is no element with this id"},
        {"<g id=\"b\"/><rect id=\"b\" width=\"1\" height=\"1\"/>", "b", "bounds \"b\" must be a <rect>"},
        {"<g transform=\"scale(2)\"><rect id=\"b\" width=\"1\" height=\"1\"/></g>", "b",
         "bounds \"b\" must not be transformed"},
        {"<rect id=\"b\" transform=\"\" width=\"1\" height=\"1\"/>", "b", "bounds \"b\" must not be transformed"},
        {"<rect id=\"b\" width=\"50%\" height=\"1\"/>", "b", "bounds \"b\" needs width as a plain number"},
        {"<rect id=\"b\" width=\"10px\" height=\"1\"/>", "b", "bounds \"b\" needs width as a plain number"},
        {"<rect id=\"b\" width=\"1\"/>", "b", "bounds \"b\" needs height as a plain number"},
        {"<rect id=\"b\" x=\"left\" width=\"1\" height=\"1\"/>", "b", "bounds \"b\" needs x as a plain number"},
        {"<rect id=\"b\" y=\"\" width=\"1\" height=\"1\"/>", "b", "bounds \"b\" needs y as a plain number"},
        // Numbers that are not finite as 32-bit floats are refused like any other bad number.
        {"<rect id=\"b\" width=\"1e39\" height=\"1\"/>", "b", "bounds \"b\" needs width as a plain number"},
        {"<rect id=\"b\" width=\"NaN\" height=\"1\"/>", "b", "bounds \"b\" needs width as a plain number"},
        {"<rect id=\"b\" width=\"1\" height=\"inf\"/>", "b", "bounds \"b\" needs height as a plain number"},
        {"<rect id=\"b\" x=\"-infinity\" width=\"1\" height=\"1\"/>", "b", "bounds \"b\" needs x as a plain number"},
        {"<rect id=\"b\" width=\"0\" height=\"1\"/>", "b", "bounds \"b\" must have a width and a height"},
        {"<rect id=\"b\" width=\"1\" height=\"-2\"/>", "b", "bounds \"b\" must have a width and a height"},
    };
    for (const Case& c : cases) {
        auto bounds = find_bounds_rect(face_with(c.body), c.id);
        ASSERT_FALSE(bounds) << c.body;
        EXPECT_EQ(bounds.error(), c.message) << c.body;
    }
    // The reader's error is passed through with a prefix. The column is 6, one past the five bytes
    // of "<svg>".
    auto broken = find_bounds_rect("<svg>", "b");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Failed to parse SVG: no element found at line 1, column 6");
}

TEST(ApplyBounds, ReplacesTheRootViewport) {
    struct Case {
        std::string_view input;
        std::string_view output;
    };
    // viewBox, width and height are written right after the element name in that order, and the
    // old ones are removed, including a single-quoted height and the prefixed a:width. Other
    // attributes keep their order and spelling; the lowercase viewbox is not taken for viewBox.
    // The root need not be named svg.
    const Case cases[] = {
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\"\n   height='400' viewBox=\"0 0 400 400\" "
         "preserveAspectRatio=\"none\"><rect id=\"b\"/></svg>",
         "<svg viewBox=\"10 20 300 200.5\" width=\"300\" height=\"200.5\" xmlns=\"http://www.w3.org/2000/svg\" "
         "preserveAspectRatio=\"none\"><rect id=\"b\"/></svg>"},
        {"<svg>x</svg>", "<svg viewBox=\"10 20 300 200.5\" width=\"300\" height=\"200.5\">x</svg>"},
        {"<root/>", "<root viewBox=\"10 20 300 200.5\" width=\"300\" height=\"200.5\"/>"},
        {"<svg viewbox=\"0 0 1 1\" xmlns:a=\"urn:a\" a:width=\"5\"/>",
         "<svg viewBox=\"10 20 300 200.5\" width=\"300\" height=\"200.5\" viewbox=\"0 0 1 1\" xmlns:a=\"urn:a\"/>"},
    };
    const BoundsRect bounds{10, 20, 300, 200.5f};
    for (const Case& c : cases) {
        auto once = apply_bounds(c.input, bounds);
        ASSERT_TRUE(once) << once.error();
        EXPECT_EQ(*once, c.output);
        // A second application must find its own output already in the expected form.
        auto twice = apply_bounds(*once, bounds);
        ASSERT_TRUE(twice);
        EXPECT_EQ(*twice, *once) << "applying the same bounds again changes nothing";
    }
    // Numbers are written in their shortest form without an exponent: 0.001 and 12345678 stay as
    // they are.
    auto small = apply_bounds("<svg/>", BoundsRect{0.1f, 0, 1e-3f, 12345678});
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, "<svg viewBox=\"0.1 0 0.001 12345678\" width=\"0.001\" height=\"12345678\"/>");
    // The column points at the unmatched end tag: "</svg>" starts after the ten bytes of
    // "<svg><g>".
    EXPECT_EQ(apply_bounds("<svg><g></svg>", bounds).error(),
              "Failed to parse SVG: mismatched tag at line 1, column 11");
}

TEST(ApplyBounds, TheTreeReadOnceBecomesTheTreeOfTheCroppedText) {
    // The inputs cover a comment, prefixed attributes, DTD attribute defaults, an internal entity
    // that holds elements, and an XML declaration after leading bytes.
    const char* const inputs[] = {
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\"\n   height='400' viewBox=\"0 0 400 400\" "
        "preserveAspectRatio=\"none\"><g id=\"a\" style=\"fill:#fff\"><rect id=\"b\" width=\"3\"/></g>"
        "<!-- c --><path d=\"M0 0\"/></svg>",
        "<svg>x<g/></svg>",
        "<root/>",
        "<svg viewbox=\"0 0 1 1\" xmlns:a=\"urn:a\" a:width=\"5\" a:b=\"c\"><a:g a:width=\"1\"/></svg>",
        "<!DOCTYPE svg [<!ATTLIST svg width CDATA \"7\" version CDATA \"1.1\">"
        "<!ENTITY hand \"<g id='h'><path/></g>\">]><svg id=\"r\">&hand;<rect/></svg>",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<svg height=\"1\" id=\"x\" width=\"2\" viewBox=\"0 0 1 2\"></svg>",
    };
    // A negative x checks that a sign in the viewBox does not disturb the rewritten tag.
    const BoundsRect bounds{-1.5f, 20, 300, 200.5f};
    for (const std::string_view input : inputs) {
        auto document = parse_svg_xml(input);
        ASSERT_TRUE(document) << input << ": " << document.error();
        auto cropped = apply_bounds(input, *document, bounds);
        ASSERT_TRUE(cropped) << cropped.error();
        EXPECT_EQ(*cropped, *apply_bounds(input, bounds)) << input;
        auto reread = parse_svg_xml(*cropped);
        ASSERT_TRUE(reread) << reread.error();
        // The tree read from the cropped text must compare equal, under Document's ==, to the tree
        // read from the input.
        EXPECT_TRUE(*document == *reread) << input;
    }
}

TEST(FindBoundsRect, AFaceInUtf16IsRefusedBeforeAnyByteRangeIsUsed) {
    // The face of the report: a UTF-16BE byte order mark, then a face with bounds.
    const std::string_view face =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect id=\"b\" width=\"5\" "
        "height=\"5\"/><metadata><quarvelin bounds=\"&quot;b&quot;\"/></metadata></svg>";
    std::string utf16 = "\xFE\xFF";
    // A zero byte goes before each character, giving one big-endian 16-bit unit per ASCII
    // character after the mark.
    for (const char c : face) utf16 += std::string{'\0', c};
    const std::string refusal =
        "Failed to parse SVG: the text is UTF-16BE (by its byte order mark), but it must be UTF-8";
    EXPECT_EQ(find_bounds_rect(utf16, "b").error(), refusal);
    // Both functions must stop with the same encoding message before any byte range of the text is
    // used.
    EXPECT_EQ(apply_bounds(utf16, BoundsRect{0, 0, 5, 5}).error(), refusal);
}

}  // namespace
}  // namespace quarvelin
