// The style update of a running face.
#include "quarvelin/metadata/style.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace quarvelin {
namespace {

using testing::at;
using testing::face;

// Checks ClockStyle::update over a sequence of times. The first call gives StyleChanged, and later
// calls give StyleUnchanged unless a rule's value or the size changes. A drawing that cannot be
// parsed gives StyleFailed. style_of parses the text with empty settings and builds the ClockStyle
// from that same text, falling back to empty metadata after reporting the failure. Three groups a,
// b and c, each filled with its own colour, let the layer helpers tell which groups were drawn,
// hidden or recoloured.
ClockStyle style_of(const std::string& text) {
    Result<ClockMetadata> metadata = parse_clock_metadata(text, SettingsMap{});
    EXPECT_TRUE(metadata) << metadata.error();
    return ClockStyle(text, metadata ? std::move(*metadata) : ClockMetadata{});
}

// The change held by the result (empty when it is none, which fails the test).
StyleChanged changed(StyleChange change) {
    // get_if avoids throwing. On another alternative, the test fails and an empty StyleChanged is
    // returned, so later expectations fail instead of the test aborting.
    auto* result = std::get_if<StyleChanged>(&change);
    EXPECT_NE(result, nullptr) << "expected a change, got variant " << change.index();
    return result != nullptr ? std::move(*result) : StyleChanged{};
}

bool unchanged(const StyleChange& change) { return std::holds_alternative<StyleUnchanged>(change); }

std::vector<std::string> ids_of(const std::vector<ClockElement>& elements) {
    std::vector<std::string> ids;
    for (const ClockElement& element : elements) ids.push_back(element.id);
    return ids;
}

// Layers without a value are skipped, and the match is by substring, so a fill colour identifies
// its group.
bool any_layer_holds(const StyleChanged& change, std::string_view text) {
    for (const auto& layer : change.layers) {
        if (layer && layer->find(text) != std::string::npos) return true;
    }
    return false;
}

// Each group holds one rect of a distinct colour, so finding that colour in a layer shows the
// group was drawn there.
const char* const kGroups =
    "<g id=\"a\"><rect fill=\"#111111\" width=\"1\" height=\"1\"/></g>"
    "<g id=\"b\"><rect fill=\"#222222\" width=\"1\" height=\"1\"/></g>"
    "<g id=\"c\"><rect fill=\"#333333\" width=\"1\" height=\"1\"/></g>";

// With no items, the first update returns the text untouched and the size 0.9. It has no fade, no
// moving elements and one layer. Later times change nothing, so updates stay unchanged.
TEST(ClockStyle, AStillFaceChangesOnceThenNever) {
    const std::string text = face("", kGroups);
    ClockStyle style = style_of(text);
    const StyleChange first = style.update(at(1, 2, 3));
    const StyleChanged look = changed(first);
    EXPECT_EQ(look.svg, text);
    EXPECT_EQ(look.size, 0.9f);
    EXPECT_FALSE(look.fade);
    EXPECT_TRUE(look.elements.empty());
    ASSERT_EQ(look.layers.size(), 1u);
    EXPECT_TRUE(unchanged(style.update(at(4, 5, 6))));
    EXPECT_TRUE(unchanged(style.update(at(7, 8, 9))));
}

// b is shown on even seconds. Second 2 keeps the value true, so nothing changes. Second 3 flips it
// and drops b's colour while a's stays. Second 5 keeps false, and second 6 flips back.
TEST(ClockStyle, AFlippingRuleChangesOnlyWhenItFlips) {
    ClockStyle style = style_of(face("<show id=\"b\" value=\"$second % 2 == 0\"/>", kGroups));
    EXPECT_TRUE(any_layer_holds(changed(style.update(at(0, 0, 0))), "#222222"));
    EXPECT_TRUE(unchanged(style.update(at(0, 0, 2))));
    const StyleChange odd = style.update(at(0, 0, 3));
    EXPECT_FALSE(any_layer_holds(changed(odd), "#222222"));
    EXPECT_TRUE(any_layer_holds(changed(odd), "#111111"));
    EXPECT_TRUE(unchanged(style.update(at(0, 0, 5))));
    EXPECT_TRUE(std::holds_alternative<StyleChanged>(style.update(at(0, 0, 6))));
}

// Rule values as (a, b, c): (0,0,0) gives false,false,false. 1:0:0 gives true,true,false, so a and
// b change and the fade is max(200, 500). 1:0:1 changes only c, which has no fade, so there is
// none. 0:1:1 changes only a, giving 200. 0:0:0 changes b and c, giving 500.
TEST(ClockStyle, TheFadeIsTheLongestAmongTheChangedRules) {
    ClockStyle style =
        style_of(face("<show id=\"a\" value=\"$hour == 1\" fade=\"200\"/>"
                      "<show id=\"b\" value=\"$hour == 1 or $minute == 1\" fade=\"500\"/>"
                      "<show id=\"c\" value=\"$minute == 1 or $second == 1\"/>",
                      kGroups));
    struct Step {
        ClockTime time;
        std::optional<Fade> fade;
    };
    const Step steps[] = {
        {at(1, 0, 0), Fade{500}},     // a and b change
        {at(1, 0, 1), std::nullopt},  // only c changes
        {at(0, 1, 1), Fade{200}},     // only a changes
        {at(0, 0, 0), Fade{500}},     // b and c change
    };
    EXPECT_FALSE(changed(style.update(at(0, 0, 0))).fade);
    for (const Step& step : steps) {
        EXPECT_EQ(changed(style.update(step.time)).fade, step.fade)
            << step.time.hour << ":" << step.time.minute << ":" << step.time.second;
    }
}

// The size formula's 80 and 50 come out as 0.8 and 0.5. The show's fade of 100 is not used at
// second 30 because its value stays true.
TEST(ClockStyle, AChangeOfTheSizeAloneIsAChangeWithoutFade) {
    ClockStyle style =
        style_of(face("<show id=\"a\" value=\"true\" fade=\"100\"/>", kGroups, "size=\"if($second ge 30, 50, 80)\""));
    EXPECT_EQ(changed(style.update(at(0, 0, 0))).size, 0.8f);
    EXPECT_TRUE(unchanged(style.update(at(0, 0, 10))));
    const StyleChanged smaller = changed(style.update(at(0, 0, 30)));
    EXPECT_EQ(smaller.size, 0.5f);
    EXPECT_FALSE(smaller.fade);
}

TEST(ClockStyle, ASizeThatIsNotANumberCountsAsTheDefaultAndDoesNotRestyleForever) {
    ClockStyle style = style_of(face("", kGroups, "size='if($second ge 0, \"nan\", \"50\")'"));
    EXPECT_EQ(changed(style.update(at(0, 0, 0))).size, 0.9f);
    EXPECT_TRUE(unchanged(style.update(at(0, 0, 1))));
    EXPECT_TRUE(unchanged(style.update(at(0, 0, 2))));
}

// At second 0, 10 / (0 - 5) = -2, so a is hidden and b is tinted red, which removes its
// fill="#222222". At second 5, the division by zero fails both formulas, so a is drawn again and b
// keeps its own colour.
TEST(ClockStyle, FailingFormulasShowTheGroupsInTheirDrawnColours) {
    ClockStyle style =
        style_of(face("<show id=\"a\" value=\"10 / ($second - 5) gt 0\"/>"
                      "<tint id=\"b\" from=\"#222222\" value=\"if(10 / ($second - 5) lt 0, #ff0000, #00ff00)\"/>",
                      kGroups));
    const StyleChanged first = changed(style.update(at(0, 0, 0)));
    EXPECT_FALSE(any_layer_holds(first, "#111111"));
    EXPECT_EQ(first.svg.find("fill=\"#222222\""), std::string::npos);
    const StyleChanged failing = changed(style.update(at(0, 0, 5)));
    EXPECT_TRUE(any_layer_holds(failing, "#111111"));
    EXPECT_NE(failing.svg.find("fill=\"#222222\""), std::string::npos);
}

// Hiding hand drops it from the elements and takes its layer with it, going from 3 layers to 2.
// The returned svg still contains hand's colour.
TEST(ClockStyle, AHiddenMovingPartLeavesTheElementsAndTheLayers) {
    const std::string drawing = std::string(kGroups) +
                                "<g id=\"hand\"><rect fill=\"#444444\" width=\"1\" height=\"1\"/></g>"
                                "<g id=\"hand2\"><rect fill=\"#555555\" width=\"1\" height=\"1\"/></g>";
    ClockStyle style =
        style_of(face("<rotate id=\"hand\"/><rotate id=\"hand2\"/>"
                      "<show id=\"hand\" value=\"$second lt 30\"/>",
                      drawing));
    const StyleChanged shown = changed(style.update(at(0, 0, 0)));
    EXPECT_EQ(ids_of(shown.elements), (std::vector<std::string>{"hand", "hand2"}));
    EXPECT_EQ(shown.layers.size(), 3u);
    const StyleChanged hidden = changed(style.update(at(0, 0, 30)));
    EXPECT_EQ(ids_of(hidden.elements), std::vector<std::string>{"hand2"});
    EXPECT_EQ(hidden.layers.size(), 2u);
    EXPECT_FALSE(any_layer_holds(hidden, "#444444"));
    EXPECT_NE(hidden.svg.find("#444444"), std::string::npos);
}

// dial contains hand, so hiding dial removes hand's element and neither colour appears in any
// layer. The free hand outside dial is kept.
TEST(ClockStyle, AHiddenGroupHidesTheMovingPartsInsideIt) {
    const std::string drawing =
        "<g id=\"dial\"><circle r=\"5\" fill=\"#010101\"/>"
        "<g id=\"hand\"><rect fill=\"#444444\" width=\"1\" height=\"1\"/></g></g>"
        "<g id=\"free\"><rect fill=\"#555555\" width=\"1\" height=\"1\"/></g>";
    ClockStyle style =
        style_of(face("<rotate id=\"hand\"/><rotate id=\"free\"/>"
                      "<show id=\"dial\" value=\"$second lt 30\"/>",
                      drawing));
    EXPECT_EQ(ids_of(changed(style.update(at(0, 0, 0))).elements), (std::vector<std::string>{"hand", "free"}));
    const StyleChanged hidden = changed(style.update(at(0, 0, 45)));
    EXPECT_EQ(ids_of(hidden.elements), std::vector<std::string>{"free"});
    EXPECT_EQ(hidden.layers.size(), 2u);
    EXPECT_FALSE(any_layer_holds(hidden, "#444444"));
    EXPECT_FALSE(any_layer_holds(hidden, "#010101"));
}

// The svg text is cut off, so recolouring fails with an SVG parse message. The values are still
// recorded, and since the formula gives #ff0000 at every second, the next update sees the same
// values and reports unchanged instead of failing again.
TEST(ClockStyle, FailedRecolouringIsNotRetriedWithTheSameValues) {
    const std::string text = face("<fill id=\"a\" value=\"if($second ge 0, #ff0000, #00ff00)\"/>", kGroups);
    Result<ClockMetadata> metadata = parse_clock_metadata(text, SettingsMap{});
    ASSERT_TRUE(metadata) << metadata.error();
    ClockStyle style("<svg><g id=\"a\">", std::move(*metadata));
    const StyleChange first = style.update(at(0, 0, 0));
    ASSERT_TRUE(std::holds_alternative<StyleFailed>(first));
    EXPECT_TRUE(std::get<StyleFailed>(first).error.starts_with("Failed to parse SVG: "));
    ASSERT_TRUE(style.last_values());
    EXPECT_EQ(style.last_values()->size(), 1u);
    EXPECT_TRUE(unchanged(style.update(at(0, 0, 1))));
}

// Lists of different lengths differ, as does a missing value against an empty text. A boolean true
// differs from the text "true". NaN never equals itself, so a list holding NaN compares unequal
// even to itself.
TEST(StyleValuesEqual, ComparesKindAndContent) {
    const std::vector<StyleValue> a{FormulaValue::boolean(true), std::nullopt, FormulaValue::number(1.0)};
    EXPECT_TRUE(style_values_equal(a, a));
    EXPECT_FALSE(style_values_equal(a, {FormulaValue::boolean(true), std::nullopt}));
    EXPECT_FALSE(
        style_values_equal(a, {FormulaValue::boolean(true), FormulaValue::text(""), FormulaValue::number(1.0)}));
    EXPECT_FALSE(style_values_equal(a, {FormulaValue::text("true"), std::nullopt, FormulaValue::number(1.0)}));
    const std::vector<StyleValue> nan{FormulaValue::number(std::nan(""))};
    EXPECT_FALSE(style_values_equal(nan, nan));
}

}  // namespace
}  // namespace quarvelin
