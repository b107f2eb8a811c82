// Marker positions, carrier chains and the drawing order of the moving parts.
#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace quarvelin {
namespace {

using testing::face;
using testing::kHeading;
using testing::parse;
using testing::parse_error;

// Checks how the parser turns centres, pivots, anchors and at-markers into canvas points through
// the root's viewBox. It also checks how it builds carrier chains from parent links and in what
// order it lists the moving parts. svg writes a whole document with chosen root attributes and the
// drawing placed before the metadata; the other tests go through face. Marker and viewBox errors
// arrive as a single message without the heading, while carrier errors give one headed line per
// failing element. kHand is a 4 by 4 group at (10, 10), whose middle (12, 12) serves as its vembo
// point when no anchor is given.
const char* const kHand = "<g id=\"hand\"><rect x=\"10\" y=\"10\" width=\"4\" height=\"4\"/></g>";

// The root text is pasted raw after the namespace, so it must be well-formed attributes. The
// drawing precedes the metadata, so document order is the drawing's order.
std::string svg(std::string_view root, std::string_view drawing, std::string_view items) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + std::string(root) + ">" + std::string(drawing) +
           "<metadata><quarvelin>" + std::string(items) + "</quarvelin></metadata></svg>";
}

// at() and std::get throw on a bad index or a non-Rotate transform. A missing centre is reported
// as a failure, and (-1, -1) is returned so the caller's comparison fails too.
Point center_of(const ClockMetadata& metadata, std::size_t index) {
    const Rotate& rotate = std::get<Rotate>(metadata.elements.at(index).transform);
    EXPECT_TRUE(rotate.center);
    return rotate.center.value_or(Point{-1, -1});
}

// Whether given as numbers or through the pin circle's centre, (100, 50) maps to (100·2 + 0, 50·2
// + 100) = (200, 200).
TEST(Markers, CentresAndPivotsMapToCanvasUnits) {
    // A 400 x 400 canvas over the viewBox 0 0 200 100: scale 2, offset (0, 100).
    const std::string root = "width=\"400\" height=\"400\" viewBox=\"0 0 200 100\"";
    const std::string drawing = std::string(kHand) +
                                "<g id=\"other\"><rect width=\"1\" height=\"1\"/></g>"
                                "<circle id=\"pin\" cx=\"100\" cy=\"50\" r=\"2\"/>";
    Result<ClockMetadata> metadata = parse(svg(
        root, drawing, "<rotate id=\"hand\" center-x=\"100\" center-y=\"50\"/><rotate id=\"other\" pivot=\"pin\"/>"));
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(center_of(*metadata, 0), (Point{200.0f, 200.0f}));
    EXPECT_EQ(center_of(*metadata, 1), (Point{200.0f, 200.0f}));
}

// Width and height 100 over a 100 by 100 viewBox is the identity, so a valid viewBox must leave
// the centre (1, 2) unchanged. A bad viewBox fails the parse with a message that has no heading.
// "1oo" uses letters, so it is not a number.
TEST(Markers, ViewBoxNumbers) {
    struct Case {
        const char* view_box;
        bool valid;
    };
    const Case cases[] = {
        {"0,0,100,100", true},
        {"0  0\t100 \n 100", true},
        {" 0, 0 ,100,100 ", true},
        // Empty pieces between commas are dropped, and any White_Space separates.
        {",0 ,, 0\xc2\xa0"
         "100 100",
         true},
        {"0 0 100", false},
        {"0 0 100 100 5", false},
        {"0 0 1oo 100", false},
    };
    for (const Case& c : cases) {
        const std::string text = svg(std::string("width=\"100\" height=\"100\" viewBox=\"") + c.view_box + "\"", kHand,
                                     "<rotate id=\"hand\" center-x=\"1\" center-y=\"2\"/>");
        if (c.valid) {
            Result<ClockMetadata> metadata = parse(text);
            ASSERT_TRUE(metadata) << c.view_box << ": " << metadata.error();
            EXPECT_EQ(center_of(*metadata, 0), (Point{1.0f, 2.0f})) << c.view_box;
        } else {
            EXPECT_EQ(parse_error(text), std::string("viewBox must be four numbers, got '") + c.view_box + "'");
        }
    }
}

// Each case expects exactly one message and no heading. A rotate with both a pivot and a centre is
// rejected before the pivot is looked up. In the last case, the first missing pivot 'a' ends the
// step, so 'b' of the second item is never reported.
TEST(Markers, MessagesComeAloneAndTheFirstEndsTheStep) {
    const std::string drawing = std::string(kHand) + "<g id=\"empty\"/><circle id=\"pin\" r=\"1\"/>";
    struct Case {
        const char* items;
        const char* message;
    };
    const Case cases[] = {
        {"<rotate id=\"hand\" pivot=\"pin\" center-x=\"1\" center-y=\"1\"/>",
         "Element 'hand' has both pivot and center-x/center-y, use one of them"},
        {"<rotate id=\"hand\" pivot=\"nopin\"/>", "Pivot marker 'nopin' of element 'hand' not found"},
        {"<vembo id=\"hand\" anchor=\"noanchor\"/>", "Anchor marker 'noanchor' of element 'hand' not found"},
        {"<vembo id=\"empty\"/>", "Element 'empty' has nothing drawn to vembo"},
        {"<sprite id=\"s\" value=\"1\" glyphs=\"d\" at=\"nomark\"/>", "Marker 'nomark' of element 's' not found"},
        {"<rotate id=\"hand\" pivot=\"a\"/><rotate id=\"hand\" pivot=\"b\"/>",
         "Pivot marker 'a' of element 'hand' not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(face(c.items, drawing)), c.message) << c.items;
    }
}

// Without an anchor, the vembo point is the middle of the group's drawing: the rect spans 10 to
// 14, giving (12, 12). With an anchor, the marker circle's centre (40, 30) is used, and the ball's
// own circle at (50, 50) is ignored. A vembo sets no rotation centre.
TEST(Markers, VemboPointIsTheAnchorOrTheGroupItself) {
    Result<ClockMetadata> metadata =
        parse(face("<vembo id=\"hand\"/><vembo id=\"ball\" anchor=\"mark\"/>",
                   std::string(kHand) + "<g id=\"ball\"><circle cx=\"50\" cy=\"50\" r=\"9\"/></g>"
                                        "<circle id=\"mark\" cx=\"40\" cy=\"30\" r=\"0.5\"/>"));
    ASSERT_TRUE(metadata) << metadata.error();
    const Rotate& hand = std::get<Rotate>(metadata->elements[0].transform);
    ASSERT_TRUE(hand.vembo && hand.vembo->point);
    EXPECT_EQ(*hand.vembo->point, (Point{12.0f, 12.0f}));
    EXPECT_FALSE(hand.center);
    const Rotate& ball = std::get<Rotate>(metadata->elements[1].transform);
    ASSERT_TRUE(ball.vembo && ball.vembo->point);
    EXPECT_EQ(*ball.vembo->point, (Point{40.0f, 30.0f}));
}

// The items are read as c, b, a but come out as a, b, c in drawing order. c's chain starts with b,
// which has angle 2 and vembo point (1, 1), the middle of its 2 by 2 rect. It then holds a, which
// has angle 1 and no vembo point. b's chain holds a with a's centre (5, 6).
TEST(Carriers, ChainsHoldTheNearestCarrierFirst) {
    const std::string drawing =
        "<g id=\"a\"><rect width=\"2\" height=\"2\"/></g><g id=\"b\"><rect width=\"2\" height=\"2\"/></g>"
        "<g id=\"c\"><rect width=\"2\" height=\"2\"/></g>";
    Result<ClockMetadata> metadata =
        parse(face("<rotate id=\"c\" value=\"3\" parent=\"b\"/>"
                   "<vembo id=\"b\" value=\"2\" parent=\"a\" absolute-angle=\"false\"/>"
                   "<rotate id=\"a\" value=\"1\" center-x=\"5\" center-y=\"6\"/>",
                   drawing));
    ASSERT_TRUE(metadata) << metadata.error();
    ASSERT_EQ(metadata->elements.size(), 3u);
    EXPECT_EQ(metadata->elements[0].id, "a");
    EXPECT_FALSE(std::get<Rotate>(metadata->elements[0].transform).carrier);
    const Carrier& b = *std::get<Rotate>(metadata->elements[1].transform).carrier;
    ASSERT_EQ(b.chain.size(), 1u);
    EXPECT_EQ(b.chain[0].angle_expr.source(), "1");
    EXPECT_EQ(b.chain[0].center, (Point{5.0f, 6.0f}));
    const Carrier& c = *std::get<Rotate>(metadata->elements[2].transform).carrier;
    ASSERT_EQ(c.chain.size(), 2u);
    EXPECT_EQ(c.chain[0].angle_expr.source(), "2");
    EXPECT_EQ(c.chain[0].vembo_point, (Point{1.0f, 1.0f}));
    EXPECT_FALSE(c.chain[0].absolute_angle);
    EXPECT_EQ(c.chain[1].angle_expr.source(), "1");
    EXPECT_FALSE(c.chain[1].vembo_point);
}

// Every element whose walk fails gets its own line in reading order. The quoted id is the part the
// walk stands on when it stops, not the declared parent: for a, the walk goes to b and back to a.
// The vembo group v is drawn so that only its unknown parent fails.
TEST(Carriers, EveryFailingElementGetsOneLine) {
    struct Case {
        const char* items;
        const char* lines;
    };
    const Case cases[] = {
        {"<rotate id=\"a\" parent=\"b\"/><rotate id=\"b\" parent=\"a\"/>",
         "<rotate id=\"a\">: parent 'a' leads back to the part itself\n"
         "<rotate id=\"b\">: parent 'b' leads back to the part itself"},
        {"<rotate id=\"a\" parent=\"a\"/>", "<rotate id=\"a\">: parent 'a' leads back to the part itself"},
        {"<sprite id=\"s\" value=\"1\" glyphs=\"d\"/><rotate id=\"a\" parent=\"s\"/>",
         "<rotate id=\"a\">: parent 's' must be a <rotate> or <vembo>"},
        {"<vembo id=\"v\" value=\"1\" parent=\"nobody\" center-x=\"0\" center-y=\"0\"/>",
         "<vembo id=\"v\">: parent 'nobody' is no <rotate> or <vembo> of the clock"},
        // A loop that does not pass through the part: the step bound ends it.
        {"<rotate id=\"x\" parent=\"y\"/><rotate id=\"y\" parent=\"z\"/><rotate id=\"z\" parent=\"y\"/>",
         "<rotate id=\"x\">: parent 'z' leads back to the part itself\n"
         "<rotate id=\"y\">: parent 'y' leads back to the part itself\n"
         "<rotate id=\"z\">: parent 'z' leads back to the part itself"},
    };
    const std::string drawing = "<g id=\"v\"><rect width=\"1\" height=\"1\"/></g>";
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(face(c.items, drawing)), std::string(kHeading) + c.lines) << c.items;
    }
}

// sp ranks at digit_7, the first group in the drawing that starts with its glyphs prefix, so it
// comes before hand. glyph ranks by its marker "mark", after hand. lost and gone are not drawn and
// follow in reading order.
TEST(DrawingOrder, ElementsFollowTheirPlacesInTheDocument) {
    const std::string drawing =
        "<g id=\"digit_7\"/><g id=\"hand\"><rect width=\"1\" height=\"1\"/></g><g id=\"digit_1\"/>"
        "<circle id=\"mark\" r=\"1\"/>";
    // The metadata block with copies of the ids comes first: it is passed over.
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
        "<metadata><g id=\"hand\"/><g id=\"digit_0\"/><quarvelin>"
        "<rotate id=\"lost\"/><sprite id=\"glyph\" value=\"1\" glyphs=\"g\" at=\"mark\"/>"
        "<rotate id=\"hand\"/><sprite id=\"sp\" value=\"1\" glyphs=\"digit\"/><rotate id=\"gone\"/>"
        "</quarvelin></metadata>" +
        drawing + "</svg>";
    Result<ClockMetadata> metadata = parse(text);
    ASSERT_TRUE(metadata) << metadata.error();
    std::vector<std::string> ids;
    for (const ClockElement& element : metadata->elements) ids.push_back(element.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"sp", "hand", "glyph", "lost", "gone"}));
}

}  // namespace
}  // namespace quarvelin
