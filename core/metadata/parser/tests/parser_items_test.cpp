// The items of a face: every message of the style rules and moving parts.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarvelin/metadata/formula/clock_time.hpp"

namespace quarvelin {
namespace {

using testing::face;
using testing::kHeading;
using testing::parse;
using testing::parse_error;

// Checks the item parser of a face through its results: for each bad item, the exact message line
// that follows the heading, and for good items, the records it builds. Each error case runs one
// item through face and parse_error, so an item reports only its first failing check. The message
// names the tag with its id exactly as written. Accepted parses are checked field by field:
// elements with their Rotate or Sprite transform and carrier chain, and style rules with ids,
// fade, kind and the value their formula gives at kTestTime.
const ClockTime kTestTime = ClockTime::test_time();

// Pairs one item's markup with the single message line it must produce.
struct ItemCase {
    // Markup placed inside the face's item block.
    const char* item;
    const char* line;  // the error line after the heading
};

// The cases fix the order of checks. The tag comes first, then id, then tint's from, then value,
// then parent and absolute-angle, then the value's type, then fade. For example, <show
// value="true"/> reports only the missing id. An id of only spaces and a tab counts as missing,
// and the message echoes it with &#9; decoded. A from of "#fff" fails like a missing from, because
// only six hex digits are taken. 18446744073709551616 is 2^64, one past what 64 unsigned bits
// hold, so it is rejected while 18446744073709551615 is accepted further down.
TEST(ParseItems, EachItemReportsItsFirstFailingCheck) {
    const ItemCase cases[] = {
        {"<bogus id=\"a\"/>", "<bogus id=\"a\">: unknown tag"},
        {"<quarvelin/>", "<quarvelin>: unknown tag"},
        {"<text id=\"t\"/>",
         "<text id=\"t\">: <text> is no longer supported: show a number with <sprite> and a set of "
         "frames, see clock/create-clock-svg.adoc in the plan repository"},
        {"<element/>",
         "<element>: the old format: the action is now the tag, such as <rotate id=\"...\" "
         "value=\"...\"/>, see clock/create-clock-svg.adoc in the plan repository"},
        {"<show value=\"true\"/>", "<show>: it needs id"},
        {"<show id=\" &#9;\" value=\"true\"/>", "<show id=\" \t\">: it needs id"},
        {"<tint id=\"a\" value=\"#ff0000\"/>",
         "<tint id=\"a\">: tint needs from, the color the parts are drawn in, as #rrggbb"},
        {"<tint id=\"a\" from=\"#fff\" value=\"#ff0000\"/>",
         "<tint id=\"a\">: tint needs from, the color the parts are drawn in, as #rrggbb"},
        {"<show id=\"a\"/>", "<show id=\"a\">: it needs value"},
        {"<show id=\"a\" value=\"true\" parent=\"b\"/>", "<show id=\"a\">: <show> has no parent and no absolute-angle"},
        {"<fill id=\"a\" value=\"#ff0000\" absolute-angle=\"true\"/>",
         "<fill id=\"a\">: <fill> has no parent and no absolute-angle"},
        {"<show id=\"a\" value=\"1\"/>", "<show id=\"a\">: value must be true or false, it is a number"},
        {"<fill id=\"a\" value=\"true\"/>", "<fill id=\"a\">: value must be a color, it is true or false"},
        {"<tint id=\"a\" from=\"#000000\" value='\"blue\"'/>", "<tint id=\"a\">: value must be a color, it is a text"},
        {"<show id=\"a\" value=\"true\" fade=\"1.5\"/>",
         "<show id=\"a\">: fade must be a whole number of milliseconds, got '1.5'"},
        {"<show id=\"a\" value=\"true\" fade=\"-1\"/>",
         "<show id=\"a\">: fade must be a whole number of milliseconds, got '-1'"},
        {"<show id=\"a\" value=\"true\" fade=\"\"/>",
         "<show id=\"a\">: fade must be a whole number of milliseconds, got ''"},
        {"<show id=\"a\" value=\"true\" fade=\" + \"/>",
         "<show id=\"a\">: fade must be a whole number of milliseconds, got ' + '"},
        {"<show id=\"a\" value=\"true\" fade=\"18446744073709551616\"/>",
         "<show id=\"a\">: fade must be a whole number of milliseconds, got '18446744073709551616'"},
        {"<vembo id=\"a b\"/>", "<vembo id=\"a b\">: it moves one group, id names several"},
        {"<rotate id=\"a\" fade=\"5\" value=\"(\"/>", "<rotate id=\"a\">: <rotate> has no fade"},
        {"<rotate id=\"a\" anchor=\"m\"/>",
         "<rotate id=\"a\">: <rotate> has no anchor: a group that keeps upright is moved by <vembo>"},
        {"<rotate id=\"a\" value=\"#ff0000\"/>", "<rotate id=\"a\">: formula '#ff0000' gives a color, not a number"},
        {"<sprite id=\"a\" value='\"abc\"' glyphs=\"d\"/>",
         "<sprite id=\"a\">: formula '\"abc\"' gives a text, not a number"},
        {"<sprite id=\"a\" value=\"1\"/>", "<sprite id=\"a\">: glyphs, the prefix of the frames, is missing"},
        {"<sprite id=\"a\" value=\"1\" glyphs=\"d\" fade=\"10\"/>", "<sprite id=\"a\">: fade needs at"},
        {"<sprite id=\"a\" glyphs=\"d\"/>", "<sprite id=\"a\">: it needs value"},
        {"<sprite id=\"a b\" glyphs=\"d\"/>", "<sprite id=\"a b\">: it moves one group, id names several"},
        {"<sprite id=\"a\" value=\"1\" glyphs=\"d\" parent=\"p\"/>",
         "<sprite id=\"a\">: <sprite> has no parent and no absolute-angle"},
        {"<rotate id=\"a\" center-x=\"zz\" center-y=\"1\"/>", "<rotate id=\"a\">: center-x must be a number, got 'zz'"},
        {"<rotate id=\"a\" center-x=\"1\" center-y=\"1px\"/>",
         "<rotate id=\"a\">: center-y must be a number, got '1px'"},
        {"<rotate id=\"a\" center-x=\"1\"/>", "<rotate id=\"a\">: center-x and center-y must be given together"},
        {"<rotate id=\"a\" absolute-angle=\"true\"/>",
         "<rotate id=\"a\">: absolute-angle needs parent, the part it rides on"},
        {"<rotate id=\"a\" absolute-angle=\"$hour ge 0\" parent=\"b\"/>",
         "<rotate id=\"a\">: absolute-angle '$hour ge 0' must not follow the time"},
        {"<rotate id=\"a\" absolute-angle=\"1\" parent=\"b\"/>",
         "<rotate id=\"a\">: absolute-angle '1' must give true or false, it gives a number"},
        {"<rotate id=\"a\" parent=\" b c \"/>", "<rotate id=\"a\">: parent must be one id, got 'b c'"},
        {"<rotate id=\"a\" parent=\"  \"/>", "<rotate id=\"a\">: parent must be one id, got ''"},
        {"<digital-clock format=\"13\"><hour1 id=\"h\" glyphs=\"d\"/></digital-clock>",
         "<digital-clock>: format '13' must give 12 or 24"},
        {"<digital-clock fade=\"x\"><hour1 id=\"h\" glyphs=\"d\"/></digital-clock>",
         "<digital-clock>: fade must be a whole number of milliseconds, got 'x'"},
        {"<digital-clock id=\"c\"><hour1 id=\"h\"/><colon id=\"k\"/></digital-clock>",
         "<digital-clock id=\"c\">: <hour1 id=\"h\">: glyphs, the prefix of the frames, is "
         "missing, <colon id=\"k\">: unknown part"},
        {"<digital-clock><minute1 id=\"m\" glyphs=\"d\" fade=\"5\"/></digital-clock>",
         "<digital-clock>: <minute1 id=\"m\">: fade needs at"},
        {"<digital-clock><minute1 id=\"m1 m2\" glyphs=\"d\"/></digital-clock>",
         "<digital-clock>: <minute1 id=\"m1 m2\">: it is one group, id names several"},
        {"<digital-clock><second2 glyphs=\"d\"/></digital-clock>", "<digital-clock>: <second2>: it needs id"},
    };
    // The item is streamed into the failure so a broken case names its input. Heading plus one
    // line with no trailing newline means one item gives exactly one line. In the digital-clock
    // case, the failing parts are joined by ", " on that one line under the clock's tag.
    for (const ItemCase& c : cases) {
        EXPECT_EQ(parse_error(face(c.item)), std::string(kHeading) + c.line) << c.item;
    }
}

// The compiler's own wording is not fixed here, so only the quoted formula text before it is
// checked. The second item's line is found after a newline, which shows a formula failure in one
// item does not stop the next.
TEST(ParseItems, FormulaMessagesCarryTheCompileText) {
    const std::string error = parse_error(face("<rotate id=\"a\" value=\"1 +\"/><show id=\"s\" value=\"nosuch\"/>"));
    EXPECT_TRUE(error.starts_with(std::string(kHeading) + "<rotate id=\"a\">: formula '1 +' ")) << error;
    EXPECT_NE(error.find("\n<show id=\"s\">: formula 'nosuch' fails: "), std::string::npos) << error;
}

// The vembo's bad fade is hidden behind its id error, and the valid show adds no line. The fill
// reports its missing id before the type of its value is ever checked.
TEST(ParseItems, OnlyTheFirstFailureOfAnItemAndEveryItemIsRead) {
    EXPECT_EQ(parse_error(face("<vembo id=\"a b\" fade=\"x\"/><show id=\"ok\" value=\"true\"/>"
                               "<fill value=\"1\"/>")),
              std::string(kHeading) +
                  "<vembo id=\"a b\">: it moves one group, id names several\n"
                  "<fill>: it needs id");
}

// Covers lenient inputs that must still pass: an empty glyphs prefix, a text value padded with
// spaces read as a boolean, an unknown attribute ignored, a fade with a leading plus, centres in
// exponent form or padded, a padded parent, a from without "#", and absolute-angle given as a
// quoted text.
TEST(ParseItems, AcceptedItemsAndTheirRecords) {
    const std::string drawing = "<g id=\"a\"><rect width=\"1\" height=\"1\"/></g>";
    Result<ClockMetadata> metadata =
        parse(face("<rotate id=\"a\"/>"
                   "<sprite id=\"s\" value=\"true\" glyphs=\"\"/>"
                   "<show id=\" g1\n g2 \" value='\" true \"' fade=\"+250\"/>"
                   "<tint id=\"t\" from=\"c38d22\" value=\"#c0c0c0\" fade=\"0\"/>"
                   "<fill id=\"f\" value='\"00ff00\"' bogus=\"ignored\" fade=\" 18446744073709551615 \"/>"
                   "<rotate id=\"c\" center-x=\"1e2\" center-y=\" -2.5 \" parent=\" a \" absolute-angle='\"false\"'/>",
                   drawing));
    ASSERT_TRUE(metadata) << metadata.error();
    // Only rotate and sprite become elements; show, tint and fill become the three style rules
    // checked below.
    ASSERT_EQ(metadata->elements.size(), 3u);
    // The group of "a" stands in the drawing; the others are not found and follow in reading order.
    EXPECT_EQ(metadata->elements[0].id, "a");
    const Rotate& plain = std::get<Rotate>(metadata->elements[0].transform);
    // A rotate without value turns at angle "0" and, having no parent, gets no carrier.
    EXPECT_EQ(plain.angle_expr.source(), "0");
    EXPECT_FALSE(plain.carrier);
    EXPECT_EQ(metadata->elements[1].id, "s");
    // An empty glyphs attribute is kept as an empty frames prefix rather than rejected.
    EXPECT_EQ(std::get<Sprite>(metadata->elements[1].transform).frames, "");
    const Rotate& carried = std::get<Rotate>(metadata->elements[2].transform);
    ASSERT_TRUE(carried.center);
    // "1e2" reads as 100 and " -2.5 " is trimmed to -2.5.
    EXPECT_EQ(*carried.center, (Point{100.0f, -2.5f}));
    ASSERT_TRUE(carried.carrier);
    EXPECT_EQ(carried.carrier->parent, "a");
    EXPECT_FALSE(carried.carrier->absolute_angle);
    // Parent "a" has no parent of its own, so the chain holds one link.
    ASSERT_EQ(carried.carrier->chain.size(), 1u);

    ASSERT_EQ(metadata->style_rules.size(), 3u);
    const StyleRule& show = metadata->style_rules[0];
    // The id list is split on any whitespace, newline included, so " g1\n g2 " names two groups.
    EXPECT_EQ(show.ids, (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(show.fade, Fade{250});
    EXPECT_EQ(show.kind.code, StyleKind::Code::Show);
    EXPECT_EQ(show.evaluate(kTestTime), StyleValue(FormulaValue::boolean(true)));
    const StyleRule& tint = metadata->style_rules[1];
    EXPECT_EQ(tint.kind.code, StyleKind::Code::Tint);
    // from="c38d22" gives 0xc3, 0x8d, 0x22 even though it lacks the "#".
    EXPECT_EQ(tint.kind.from, (Rgb{0xc3, 0x8d, 0x22}));
    EXPECT_EQ(tint.fade, Fade{0});
    EXPECT_EQ(metadata->style_rules[2].evaluate(kTestTime), StyleValue(FormulaValue::color(Rgb{0, 255, 0})));
    // The padded 18446744073709551615, the largest 64-bit unsigned value, is trimmed and kept
    // exactly.
    EXPECT_EQ(metadata->style_rules[2].fade, Fade{18446744073709551615u});
}

// With a parent but no absolute-angle attribute, the carrier's absolute_angle defaults to true.
TEST(ParseItems, AbsoluteAngleIsTrueWithoutTheAttribute) {
    Result<ClockMetadata> metadata = parse(face("<rotate id=\"a\"/><rotate id=\"b\" parent=\"a\"/>"));
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_TRUE(std::get<Rotate>(metadata->elements[1].transform).carrier->absolute_angle);
}

// Each digit part becomes a Sprite whose formula is built from the part kind. Hour digits embed
// the clock's format as "(12) == 12" to choose $hour12 or $hour. The ampm part gives both a "$hour
// / 12" sprite and a show rule on its own id that carries the clock's fade of 300.
TEST(ParseItems, DigitalClockParts) {
    Result<ClockMetadata> twelve =
        parse(face("<digital-clock format=\"12\" fade=\"300\">"
                   "<hour1 id=\"h1\" glyphs=\"d\"/><hour2 id=\"h2\" glyphs=\"d\"/>"
                   "<minute1 id=\"m1\" glyphs=\"d\"/><minute2 id=\"m2\" glyphs=\"d\"/>"
                   "<second1 id=\"s1\" glyphs=\"d\"/><second2 id=\"s2\" glyphs=\"d\" fade=\"40\" at=\"mark\"/>"
                   "<ampm id=\"ap\" glyphs=\"sign\"/></digital-clock>",
                   "<circle id=\"mark\" cx=\"5\" cy=\"5\" r=\"1\"/>"));
    ASSERT_TRUE(twelve) << twelve.error();
    ASSERT_EQ(twelve->elements.size(), 7u);
    std::vector<std::string> formulas;
    for (const ClockElement& element : twelve->elements) {
        formulas.push_back(std::get<Sprite>(element.transform).value_expr.source());
    }
    // s2 is placed by its marker, which stands in the drawing; the others are not found.
    EXPECT_EQ(formulas, (std::vector<std::string>{"$second % 10", "if((12) == 12, $hour12, $hour) / 10",
                                                  "if((12) == 12, $hour12, $hour) % 10", "$minute / 10", "$minute % 10",
                                                  "$second / 10", "$hour / 12"}));
    const Sprite& seconds = std::get<Sprite>(twelve->elements[0].transform);
    ASSERT_TRUE(seconds.glyphs);
    // The part's own fade of 40 is kept only because it has at="mark". Its position is the
    // circle's centre, (5, 5).
    EXPECT_EQ(seconds.glyphs->fade, Fade{40});
    EXPECT_EQ(seconds.glyphs->marker, "mark");
    ASSERT_TRUE(seconds.glyphs->position);
    EXPECT_EQ(*seconds.glyphs->position, (Point{5.0f, 5.0f}));
    // A part without `at` keeps no fade.
    EXPECT_FALSE(std::get<Sprite>(twelve->elements[1].transform).glyphs);
    ASSERT_EQ(twelve->style_rules.size(), 1u);
    // The ampm group is shown only when the format gives 12.
    EXPECT_EQ(twelve->style_rules[0].value.source(), "(12) == 12");
    EXPECT_EQ(twelve->style_rules[0].ids, std::vector<std::string>{"ap"});
    EXPECT_EQ(twelve->style_rules[0].fade, Fade{300});
    EXPECT_EQ(twelve->style_rules[0].evaluate(kTestTime), StyleValue(FormulaValue::boolean(true)));

    // Without a format attribute, 24 is used, so the ampm rule's formula "(24) == 12" is false at
    // any time.
    Result<ClockMetadata> standard = parse(face("<digital-clock><ampm id=\"ap\" glyphs=\"sign\"/></digital-clock>"));
    ASSERT_TRUE(standard) << standard.error();
    EXPECT_EQ(standard->style_rules.at(0).value.source(), "(24) == 12");
    EXPECT_EQ(standard->style_rules.at(0).evaluate(kTestTime), StyleValue(FormulaValue::boolean(false)));
}

// The valid minute1 part is kept, yet one unknown part still fails the whole parse with only that
// part's message.
TEST(ParseItems, DigitalClockKeepsItsGoodPartsButTheParseFails) {
    const std::string error =
        parse_error(face("<digital-clock><minute1 id=\"m\" glyphs=\"d\"/><bad/></digital-clock>"));
    EXPECT_EQ(error, std::string(kHeading) + "<digital-clock>: <bad>: unknown part");
}

}  // namespace
}  // namespace quarvelin
