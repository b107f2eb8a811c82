// Faces that are malformed or built to exhaust the program: each is refused with its
// message, or read with the same result as an ordinary face. And the face read once per
// load, handed on to the style update.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarvelin/metadata/style.hpp"
#include "quarvelin/svg/bounds.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {
namespace {

using testing::face;
using testing::parse;
using testing::parse_error;

// Widens each ASCII byte into a two-byte unit with a zero high byte, placed first for big-endian.
// Only ASCII input gives valid UTF-16.
std::string utf16(std::string_view ascii, bool big_endian) {
    std::string out;
    for (const char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Updates at midnight and expects a changed look. Otherwise it records a failure and returns an
// empty StyleChanged.
StyleChanged first_look(ClockStyle& style) {
    StyleChange change = style.update(testing::at(0, 0, 0));
    auto* changed = std::get_if<StyleChanged>(&change);
    EXPECT_NE(changed, nullptr) << "variant " << change.index();
    return changed != nullptr ? std::move(*changed) : StyleChanged{};
}

// The encoding comes from a byte order mark (FE FF or FF FE) or from the XML declaration. Anything
// but UTF-8 is refused before any SVG is read.
TEST(HostileFaces, TextsInAnotherEncodingAreRefused) {
    // The face of the report: with bounds it crashed, without them it was read wrongly.
    const std::string with_bounds =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect id=\"b\" width=\"5\" "
        "height=\"5\"/><metadata><quarvelin bounds=\"&quot;b&quot;\"/></metadata></svg>";
    const std::string hand = face("<rotate id=\"hand\"/>", "<g id=\"hand\"><rect width=\"5\" height=\"5\"/></g>");
    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"UTF-16BE with bounds", "\xFE\xFF" + utf16(with_bounds, true),
         "Failed to parse SVG: the text is UTF-16BE (by its byte order mark), but it must be UTF-8"},
        {"UTF-16LE with a moving part", "\xFF\xFE" + utf16(hand, false),
         "Failed to parse SVG: the text is UTF-16LE (by its byte order mark), but it must be UTF-8"},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + hand,
         "Failed to parse SVG: the text is windows-1252 (by its XML declaration), but it must be UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.name;
    // A UTF-8 byte order mark together with a declared UTF-8 is accepted.
    EXPECT_TRUE(parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + with_bounds));
}

// The limit counts every moving part. The digital clock adds seven parts (h1 to ap), so 57 rotates
// fit and 58 make 65.
TEST(HostileFaces, AtMostSixtyFourMovingParts) {
    const auto parts = [](std::size_t turning, bool digital_clock) {
        std::string items;
        std::string drawing;
        for (std::size_t i = 0; i < turning; ++i) {
            items += "<rotate id=\"p" + std::to_string(i) + "\"/>";
            drawing += "<g id=\"p" + std::to_string(i) + "\"><rect width=\"1\" height=\"1\"/></g>";
        }
        if (digital_clock) {
            items +=
                "<digital-clock><hour1 id=\"h1\" glyphs=\"d\"/><hour2 id=\"h2\" glyphs=\"d\"/>"
                "<minute1 id=\"m1\" glyphs=\"d\"/><minute2 id=\"m2\" glyphs=\"d\"/>"
                "<second1 id=\"s1\" glyphs=\"d\"/><second2 id=\"s2\" glyphs=\"d\"/><ampm id=\"ap\" glyphs=\"d\"/>"
                "</digital-clock>";
        }
        return face(items, drawing);
    };
    Result<ClockMetadata> most = parse(parts(max_moving_parts, false));
    ASSERT_TRUE(most) << most.error();
    // max_moving_parts turning parts all remain as 64 elements.
    EXPECT_EQ(most->elements.size(), 64u);
    EXPECT_TRUE(parse(parts(57, true)));
    EXPECT_EQ(parse_error(parts(65, false)), "The face has 65 moving parts, more than the 64 a face may have");
    EXPECT_EQ(parse_error(parts(58, true)), "The face has 65 moving parts, more than the 64 a face may have");
    // The real count is reported even far above the limit.
    EXPECT_EQ(parse_error(parts(4000, false)), "The face has 4000 moving parts, more than the 64 a face may have");
}

// Nesting counts the root, 255 groups, the hand group and its rect. With 254 groups the same face
// parses.
TEST(HostileFaces, DocumentsTheRendererWouldRefuseAreRefusedAtOnce) {
    // The root, the groups around the hand, the hand, and its shape 257 levels down.
    const std::string deep =
        face("<rotate id=\"hand\"/>", repeated("<g>", 255) + "<g id=\"hand\"><rect/></g>" + repeated("</g>", 255));
    const std::string error = parse_error(deep);
    EXPECT_TRUE(error.starts_with("Failed to parse SVG: elements are nested more than 256 levels deep at line 1"))
        << error;
    EXPECT_TRUE(parse(
        face("<rotate id=\"hand\"/>", repeated("<g>", 254) + "<g id=\"hand\"><rect/></g>" + repeated("</g>", 254))));

    // The image's own stated size is checked before drawing: 20000 x 20000 = 400000000 pixels, far
    // above the 16777216 limit.
    const std::string image = face("",
                                   "<image width=\"10\" height=\"10\" "
                                   "href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAATiAAAE4gCAYAAAA=\"/>");
    EXPECT_EQ(parse_error(image),
              "Embedded image in <image> has 20000 x 20000 pixels, more than the 16777216 an image may have");
}

TEST(HostileFaces, AFittedFaceNeverExceedsItsBox) {
    // A 1e-45 bounds rect is almost nothing wide, while the circle reaches beyond it.
    const std::string text =
        face("", "<rect id=\"b\" width=\"1e-45\" height=\"1e-45\"/><circle r=\"3\"/>", "bounds='\"b\"'");
    Result<LoadedFace> loaded = load_face(text, SettingsMap{});
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(loaded->metadata.bounds);
    // The bounds kept for the face are still wider than zero.
    EXPECT_GT(loaded->metadata.bounds->width, 0.0f);
    ClockStyle style(std::move(*loaded));
    const StyleChanged look = first_look(style);
    // The layers are fitted into a 1920 x 1080 screen and must never go past it.
    const PixelSize size = fitted_face_size(look.layers, 1920, 1080);
    EXPECT_LE(size.width, 1920u);
    EXPECT_LE(size.height, 1080u);
}

// Loading crops the text to the bounds and keeps the parsed tree of the cropped text. A style
// built from the loaded face must match one that parses the cropped text again.
TEST(LoadFace, TheTextIsReadOnceAndItsTreeHandedOn) {
    const std::string drawing =
        "<defs><linearGradient id=\"metal\"><stop stop-color=\"#808080\"/></linearGradient></defs>"
        "<rect id=\"frame\" x=\"10\" y=\"10\" width=\"80\" height=\"60\"/>"
        "<g id=\"dial\"><circle r=\"30\" cx=\"50\" cy=\"40\" fill=\"#808080\"/>"
        "<g id=\"hand\"><rect x=\"49\" y=\"15\" width=\"2\" height=\"25\" fill=\"url(#metal)\"/></g></g>"
        "<circle id=\"pin\" cx=\"50\" cy=\"40\" r=\"1\"/>"
        "<g id=\"sec\"><rect x=\"50\" y=\"20\" width=\"1\" height=\"20\" fill=\"#ff0000\"/></g>";
    const std::string text = face(
        "<rotate id=\"hand\" value=\"$minute * 6\" pivot=\"pin\"/><rotate id=\"sec\" value=\"$second * 6\"/>"
        "<tint id=\"dial\" from=\"#808080\" value=\"#3050c0\"/><show id=\"dial\" value=\"$second lt 30\"/>",
        drawing, "bounds='\"frame\"'");
    Result<LoadedFace> loaded = load_face(text, SettingsMap{});
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(loaded->metadata.bounds);
    // The loaded text is exactly the bounds applied to the original text.
    EXPECT_EQ(loaded->svg, *apply_bounds(text, *loaded->metadata.bounds));
    auto reread = parse_svg_xml(loaded->svg);
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_TRUE(loaded->parsed->document() == *reread) << "the tree is that of the cropped text";

    ClockStyle handed_on(*loaded);
    ClockStyle read_again(loaded->svg, loaded->metadata);
    // At second 0 the dial's show rule is true, and at second 40 it is false, so both states are
    // compared.
    for (const ClockTime& time : {testing::at(0, 0, 0), testing::at(0, 0, 40)}) {
        StyleChange a = handed_on.update(time);
        StyleChange b = read_again.update(time);
        ASSERT_TRUE(std::holds_alternative<StyleChanged>(a) && std::holds_alternative<StyleChanged>(b));
        const StyleChanged& one = std::get<StyleChanged>(a);
        const StyleChanged& other = std::get<StyleChanged>(b);
        EXPECT_EQ(one.svg, other.svg);
        EXPECT_EQ(one.layers, other.layers);
        EXPECT_EQ(one.elements.size(), other.elements.size());
        // The tint replaces #808080 everywhere, including inside the gradient stop.
        EXPECT_EQ(one.svg.find("fill=\"#808080\""), std::string::npos) << "tinted";
        EXPECT_EQ(one.svg.find("stop-color=\"#808080\""), std::string::npos) << "the gradient's stop too";
    }
}

// The pin is a use of a circle centred at (10, 20), inside translate(30 5). The expected pivot
// centre is therefore (40, 25), whatever surrounds it.
TEST(LoadFace, MarkersAreMeasuredWithoutTheRestOfTheDrawing) {
    // The pivot is a use of a shape in the definitions, inside a moved group; shapes and
    // groups around it do not matter to where it is.
    const std::string drawing =
        "<defs><circle id=\"dot\" cx=\"10\" cy=\"20\" r=\"2\"/></defs>" + repeated("<g><rect width=\"9\"/></g>", 50) +
        "<g transform=\"translate(30 5)\"><path d=\"M0 0 H99\"/><use id=\"pin\" href=\"#dot\"/></g>"
        "<g id=\"hand\"><rect width=\"2\" height=\"20\"/></g>" +
        repeated("<text>12</text>", 20);
    Result<ClockMetadata> metadata = parse(face("<rotate id=\"hand\" pivot=\"pin\"/>", drawing));
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(std::get<Rotate>(metadata->elements.at(0).transform).center, (Point{40.0f, 25.0f}));
}

}  // namespace
}  // namespace quarvelin
