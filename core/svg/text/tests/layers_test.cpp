/*
 * Tests cutting an SVG clock face into static layers. cut_static_slices removes the given ids and
 * splits the rest at each placed element, giving one more layer than there are places, and it
 * repeats defs and the groups that straddle a cut in every layer. Later tests cover three further
 * paths: split_static_layers falling back when parsing fails, cutting a parsed tree while applying
 * edits, and how much memory each layer keeps. The last test checks measuring_text, which keeps
 * only what measured ids need.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "quarvelin/svg/layers.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using Match = ElementPlace::Match;

// The root carries a size, and every expected layer is built from the same head, so each layer
// must keep the root start tag unchanged.
const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">";

std::string svg(std::string_view body) { return head + std::string(body) + "</svg>"; }

LayerList cut(std::string_view text, std::vector<std::string> ids, std::vector<std::string> prefixes,
              std::vector<ElementPlace> places) {
    // This overload parses the text itself; the edits test passes an already read tree and edits
    // instead. On failure the helper returns an empty list, so the checks that follow fail rather
    // than crash.
    auto layers = cut_static_slices(text, ids, prefixes, places);
    EXPECT_TRUE(layers) << layers.error();
    return layers ? *layers : LayerList{};
}

TEST(FrameIds, PrefixUnderscoreAndDigits) {
    for (const char* id : {"hand_0", "hand_12"}) EXPECT_TRUE(is_frame_id(id, "hand")) << id;
    // A trailing non-digit, a missing underscore, no digits at all or a longer prefix such as
    // hands each fail.
    for (const char* id : {"hand_", "hand_x", "hand0", "hand_1a", "hand", "hands_1"}) {
        EXPECT_FALSE(is_frame_id(id, "hand")) << id;
    }
}

// With no places there is a single layer, holding everything except the removed ids and their
// content.
TEST(CutStaticSlices, FaceWithoutElementsKeepsEverythingButTheRemovedIds) {
    const std::string text = svg("<rect id=\"bg\"/><g id=\"hidden\"><path/></g><circle/>");
    const LayerList layers = cut(text, {"hidden"}, {}, {});
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0], svg("<rect id=\"bg\"/><circle/>"));
}

TEST(CutStaticSlices, TwoHandsGiveThreeLayers) {
    const std::string text =
        svg("<defs><circle id=\"dot\"/></defs><rect id=\"dial\"/>"
            "<g id=\"hours\"><path/></g><circle id=\"pivot\"/>"
            "<g id=\"ring\"><text>12<tspan>!</tspan></text></g>"
            "<g id=\"minutes\"><path/></g><ellipse/>");
    // Two places give three layers, and the defs appear in each of them. The ring group lies
    // between the hands, so it keeps its content only in the middle layer and stays an empty shell
    // in the others. The removed pivot appears in no layer.
    const LayerList layers =
        cut(text, {"hours", "pivot", "minutes"}, {}, {{"hours", Match::Exact}, {"minutes", Match::Exact}});
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], svg("<defs><circle id=\"dot\"/></defs><rect id=\"dial\"/><g id=\"ring\"></g>"));
    EXPECT_EQ(layers[1], svg("<defs><circle id=\"dot\"/></defs><g id=\"ring\"><text>12<tspan>!</tspan></text></g>"));
    EXPECT_EQ(layers[2], svg("<defs><circle id=\"dot\"/></defs><g id=\"ring\"></g><ellipse/>"));
}

TEST(CutStaticSlices, ShapesGoToTheSliceOfTheirOwnRange) {
    // The group straddles the hand; each of its shapes goes with its own place.
    const std::string text = svg("<g id=\"face\"><rect/><g id=\"hand\"/><circle/></g>");
    const LayerList layers = cut(text, {"hand"}, {}, {{"hand", Match::Exact}});
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], svg("<g id=\"face\"><rect/></g>"));
    EXPECT_EQ(layers[1], svg("<g id=\"face\"><circle/></g>"));
}

TEST(CutStaticSlices, PlacesHiddenNestedAndMissing) {
    struct Case {
        std::string name;
        std::string body;
        std::vector<std::string> ids;
        std::vector<std::string> prefixes;
        std::vector<ElementPlace> places;
        LayerList expected;
    };
    // The prefix both places the sprite at digit_7, its first frame in the document, and removes
    // every frame. Once a is cut, b inside it gives an absent layer. The id m inside metadata
    // counts as a missing place, so rect goes after it while the metadata stays in both layers,
    // with x removed. Shapes inside text, clipPath and mask all go before h, and the layer after h
    // is absent.
    const Case cases[] = {
        {"sprite placed at its first frame in the document",
         "<rect/><g id=\"digit_7\"/><path/><g id=\"digit_0\"/><circle/>",
         {},
         {"digit"},
         {{"digit", Match::FramePrefix}},
         {svg("<rect/>"), svg("<path/><circle/>")}},
        {"nested element gives an absent layer after its container",
         "<g id=\"a\"><g id=\"b\"/></g><rect/>",
         {"a", "b"},
         {},
         {{"a", Match::Exact}, {"b", Match::Exact}},
         {svg(""), std::nullopt, svg("<rect/>")}},
        {"id only inside metadata places nothing, but is cut",
         "<metadata><g id=\"m\"/><g id=\"x\"/></metadata><rect/>",
         {"x"},
         {},
         {{"m", Match::Exact}},
         {svg("<metadata><g id=\"m\"/></metadata>"), svg("<metadata><g id=\"m\"/></metadata><rect/>")}},
        {"missing place after shapes", "<rect/>", {}, {}, {{"gone", Match::Exact}}, {svg(""), svg("<rect/>")}},
        {"shape inside a shape and inside containers",
         "<text><circle/></text><clipPath><rect/></clipPath>"
         "<g id=\"h\"/><mask><path/></mask>",
         {"h"},
         {},
         {{"h", Match::Exact}},
         {svg("<text><circle/></text><clipPath><rect/></clipPath><mask><path/></mask>"), std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cut(svg(c.body), c.ids, c.prefixes, c.places), c.expected) << c.name;
    }
}

TEST(CutStaticSlices, EntityContentMovesAsOneUnit) {
    // The reference &ticks; moves as one unit to the layer after h, while the DOCTYPE declaring
    // the entity is repeated in every layer.
    const std::string text = "<!DOCTYPE svg [<!ENTITY ticks \"<path/><path/>\">]>" + svg("<rect/><g id=\"h\"/>&ticks;");
    const LayerList layers = cut(text, {"h"}, {}, {{"h", Match::Exact}});
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], "<!DOCTYPE svg [<!ENTITY ticks \"<path/><path/>\">]>" + svg("<rect/>"));
    EXPECT_EQ(layers[1], "<!DOCTYPE svg [<!ENTITY ticks \"<path/><path/>\">]>" + svg("&ticks;"));
}

TEST(SplitStaticLayers, FallsBackToTheWholeTextWithAWarning) {
    const testing::LogCapture log("warn");
    const std::string broken = head + "<g id=\"h\">";
    // The text has no closing tags, so parsing fails. The whole text becomes the first layer, each
    // of the two places gets an absent layer, and a warning names the parse failure.
    const LayerList layers = split_static_layers(broken, {"h"}, {}, {{"h", Match::Exact}, {"m", Match::Exact}});
    EXPECT_EQ(layers, (LayerList{broken, std::nullopt, std::nullopt}));
    const std::vector<std::string> messages = log.messages(log::Level::Warn, "quarvelin_core::renderer::svg::layers");
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& message) {
        return message.starts_with("Clock elements stay in the background: Failed to parse SVG: ");
    })) << ::testing::PrintToString(messages);
}
TEST(CutStaticSlices, EditsAreMadeInEveryLayerAsInTheEditedText) {
    // The edits stand for a recolouring: inside attribute values, in shapes that go to
    // one layer, in removed elements and in what stays in every layer.
    const std::string text =
        svg("<defs><linearGradient id=\"g\"><stop stop-color=\"#aaa\"/></linearGradient></defs>"
            "<g id=\"face\" fill=\"#bbb\"><rect fill=\"#ccc\"/><g id=\"hand\" fill=\"#ddd\"/>"
            "<text fill=\"#eee\">1<tspan id=\"gone\" fill=\"#fff\">2</tspan></text></g><circle stroke=\"#123\"/>");
    // read_svg parses the unedited text, and each edit is a byte range into that same text.
    auto tree = read_svg(text);
    ASSERT_TRUE(tree) << tree.error();
    std::vector<svg_edit::Edit> edits;
    for (const char* colour : {"#aaa", "#bbb", "#ccc", "#ddd", "#eee", "#fff", "#123"}) {
        const std::size_t at = text.find(colour);
        // Replaces the four characters of each colour with #0 followed by its last two characters,
        // so #aaa becomes #0aa and every edit keeps its length.
        edits.push_back(svg_edit::Edit{xml::ByteRange{at, at + 4}, std::string("#0") + (colour + 2)});
    }
    const std::string edited = svg_edit::apply_edits(text, edits);
    const std::vector<std::string> ids{"hand", "gone"};
    const std::vector<ElementPlace> places{{"hand", Match::Exact}};
    // Cutting the original tree with the edits must equal cutting the already edited text,
    // including edits inside removed elements such as gone and in the defs shared by every layer.
    const LayerList layers = cut_static_slices(text, **tree, edits, ids, {}, places);
    EXPECT_EQ(layers, cut(edited, ids, {}, places));
    ASSERT_EQ(layers.size(), 2u);
    // The layer after the hand keeps the recoloured defs, the face group with only its text (the
    // removed tspan gone) and the recoloured circle.
    EXPECT_EQ(layers[1], svg("<defs><linearGradient id=\"g\"><stop stop-color=\"#0aa\"/></linearGradient></defs>"
                             "<g id=\"face\" fill=\"#0bb\"><text fill=\"#0ee\">1</text></g><circle stroke=\"#023\"/>"));
}

TEST(CutStaticSlices, EachLayerTakesOnlyTheMemoryOfItsText) {
    // Many parts with a shape between each two: every layer is short, whatever the face's
    // length.
    std::string body;
    std::vector<std::string> ids;
    std::vector<ElementPlace> places;
    // Sixty parts, each preceded by a 2000-character path, give 61 layers. Layer k holds only the
    // path before part k, and the layer after the last part is absent.
    for (int i = 0; i < 60; ++i) {
        const std::string id = "part" + std::to_string(i);
        body += "<path d=\"" + std::string(2000, 'M') + "\"/><g id=\"" + id + "\"><circle r=\"1\"/></g>";
        ids.push_back(id);
        places.push_back({id, Match::Exact});
    }
    const std::string text = svg(body);
    const LayerList layers = cut(text, ids, {}, places);
    ASSERT_EQ(layers.size(), 61u);
    for (std::size_t k = 0; k < 60; ++k) {
        ASSERT_TRUE(layers[k]) << k;
        EXPECT_EQ(*layers[k], svg("<path d=\"" + std::string(2000, 'M') + "\"/>")) << k;
        // A capacity within 64 bytes of the size shows each layer string was sized to its own
        // text, not to the whole face of more than 120000 characters.
        EXPECT_LT(layers[k]->capacity(), layers[k]->size() + 64) << k;
    }
    EXPECT_FALSE(layers[60]);
}

TEST(MeasuringText, KeepsTheMeasuredElementsWhatHoldsThemAndWhatTheyUse) {
    struct Case {
        std::string name;
        std::string body;
        std::vector<std::string_view> ids;
        std::string expected;  // the body kept
    };
    // Without ids, only the root remains. A measured id keeps its ancestors, such as the scaled
    // group, and all its descendants, but drops siblings. References are followed on and on: from
    // use href and a url() in style to lg, then from lg to base, while the unused clipPath is
    // dropped. Every element sharing a measured id is kept.
    const Case cases[] = {
        {"nothing to measure: the root alone",
         "<rect/><g id=\"a\"><path/></g><metadata><x id=\"a\"/></metadata>",
         {},
         ""},
        {"a marker with its groups and everything inside it",
         "<rect/><g transform=\"scale(2)\"><circle/><g id=\"pin\"><path/><g/></g></g><g><path/></g>",
         {"pin"},
         "<g transform=\"scale(2)\"><g id=\"pin\"><path/><g/></g></g>"},
        {"what a marker refers to, and what that refers to",
         "<defs><path id=\"shape\"/><linearGradient id=\"lg\" href=\"#base\"/>"
         "<linearGradient id=\"base\"><stop/></linearGradient><clipPath id=\"unused\"/></defs>"
         "<g id=\"pin\"><use href=\"#shape\" style=\"fill: url( '#lg' )\"/></g><rect/>",
         {"pin"},
         "<defs><path id=\"shape\"/><linearGradient id=\"lg\" href=\"#base\"/>"
         "<linearGradient id=\"base\"><stop/></linearGradient></defs>"
         "<g id=\"pin\"><use href=\"#shape\" style=\"fill: url( '#lg' )\"/></g>"},
        {"every element of a measured id, the first found by the renderer included",
         "<rect id=\"pin\"/><g id=\"pin\"/><circle/>",
         {"pin"},
         "<rect id=\"pin\"/><g id=\"pin\"/>"},
    };
    for (const Case& c : cases) {
        const std::string text = svg(c.body);
        auto tree = read_svg(text);
        ASSERT_TRUE(tree) << c.name << ": " << tree.error();
        EXPECT_EQ(measuring_text(text, **tree, c.ids), svg(c.expected)) << c.name;
    }
    // For these two bodies, one with a sibling selector in a style sheet and one with a switch,
    // measuring_text returns the text whole.
    for (const char* whole : {"<style>g + rect { fill: red }</style><g id=\"pin\"/><rect/>",
                              "<switch><g id=\"pin\"/><rect/></switch><circle/>"}) {
        const std::string text = svg(whole);
        auto tree = read_svg(text);
        ASSERT_TRUE(tree) << tree.error();
        EXPECT_EQ(measuring_text(text, **tree, {"pin"}), text) << whole;
    }
}

}  // namespace
}  // namespace quarvelin
