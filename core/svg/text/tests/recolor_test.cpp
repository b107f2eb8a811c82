/*
 * Tests recolouring SVG text by id. recolor_svg applies a list of Fill or Tint orders to literal
 * hex colours under each target, following gradient references to their stops, and returns the
 * rewritten text. The log capture checks the warnings written under kTarget for missing targets
 * and gradients: up to five each, then one line with the count. recolor_edits gives the same
 * change as sorted byte edits on a text parsed once. When several orders reach one value, the
 * first in the list decides it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "quarvelin/svg/recolor.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

constexpr std::string_view kTarget = "quarvelin_core::svg::recolor";

// Declares the xlink namespace so gradients can refer to each other through xlink:href.
const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";

std::string svg(std::string_view body) { return head + std::string(body) + "</svg>"; }

Recolor fill(std::vector<std::string> ids, Rgb color) { return Recolor{std::move(ids), Recolor::Fill{color}}; }
Recolor tint(std::vector<std::string> ids, Rgb from, Rgb to) {
    return Recolor{std::move(ids), Recolor::Tint{from, to}};
}

// Expects success and returns an empty string otherwise, so the comparison that follows fails
// rather than crashing.
std::string recolored(std::string_view text, const std::vector<Recolor>& orders) {
    auto result = recolor_svg(text, orders);
    EXPECT_TRUE(result) << result.error();
    return result ? *result : std::string();
}

TEST(RecolorSvg, FillRewritesLiteralHexColoursOnly) {
    struct Case {
        std::string name;
        std::string body;
        std::string expected;
    };
    // Only values that are exactly a three- or six-digit hex colour, surrounding blanks allowed,
    // are rewritten. Four- and eight-digit forms, functions, keywords, !important, an upper-case
    // property name and a property without a value all stay. A stop-color on a path stays, as does
    // a colour written as a character reference. Prefixed attributes such as x:fill, other ids and
    // anything inside metadata are left alone.
    const Case cases[] = {
        {"fill and stroke of shapes",
         "<g id=\"t\"><rect fill=\"#ABC\" stroke=\" #000000 \"/><circle stroke=\"none\" fill=\"red\"/></g>",
         "<g id=\"t\"><rect fill=\"#102030\" stroke=\" #102030 \"/><circle stroke=\"none\" fill=\"red\"/></g>"},
        {"style properties keep their blanks", "<g id=\"t\" style=\"fill: #fff ; stroke:#000;opacity:1\"/>",
         "<g id=\"t\" style=\"fill: #102030 ; stroke:#102030;opacity:1\"/>"},
        {"values that are no plain hex colour",
         "<g id=\"t\" fill=\"#abcd\" stroke=\"#aabbccdd\"><path fill=\"rgb(1,2,3)\" stroke=\"#fff !important\"/>"
         "<path fill=\"currentColor\" stroke=\"#ggg\"/><path style=\"Fill:#fff;fill\"/></g>",
         "<g id=\"t\" fill=\"#abcd\" stroke=\"#aabbccdd\"><path fill=\"rgb(1,2,3)\" stroke=\"#fff !important\"/>"
         "<path fill=\"currentColor\" stroke=\"#ggg\"/><path style=\"Fill:#fff;fill\"/></g>"},
        {"character references are never rewritten",
         "<g id=\"t\"><path fill=\"&#35;fff\" stroke=\"#fff\" stop-color=\"#fff\"/></g>",
         "<g id=\"t\"><path fill=\"&#35;fff\" stroke=\"#102030\" stop-color=\"#fff\"/></g>"},
        {"prefixed attributes and other groups stay",
         "<g id=\"t\" xmlns:x=\"urn:x\" x:fill=\"#fff\"/><g id=\"u\" fill=\"#fff\"/>",
         "<g id=\"t\" xmlns:x=\"urn:x\" x:fill=\"#fff\"/><g id=\"u\" fill=\"#fff\"/>"},
        {"ids inside metadata are passed over, and so is metadata inside the group",
         "<metadata><fill id=\"t\" fill=\"#fff\"/></metadata><g id=\"t\" fill=\"#fff\"><metadata>"
         "<x fill=\"#fff\"/></metadata></g>",
         "<metadata><fill id=\"t\" fill=\"#fff\"/></metadata><g id=\"t\" fill=\"#102030\"><metadata>"
         "<x fill=\"#fff\"/></metadata></g>"},
    };
    // Every row recolours id t to #102030, so any other value in the expected text shows something
    // left untouched.
    for (const Case& c : cases) {
        EXPECT_EQ(recolored(svg(c.body), {fill({"t"}, Rgb{0x10, 0x20, 0x30})}), svg(c.expected)) << c.name;
    }
}

TEST(RecolorSvg, GradientsAreFollowedThroughReferences) {
    const std::string defs =
        "<defs><linearGradient id=\"g\" href=\"#g2\"/>"
        "<linearGradient id=\"g2\" xlink:href=\"#g3\"/>"
        "<radialGradient id=\"g3\"><stop stop-color=\"#fff\"/><stop style=\"stop-color: #000000\"/>"
        "<stop stop-color=\"blue\"/></radialGradient>"
        "<linearGradient id=\"loop1\" href=\"#loop2\"/><linearGradient id=\"loop2\" href=\"#loop1\"/></defs>";
    const std::string recoloured_defs =
        "<defs><linearGradient id=\"g\" href=\"#g2\"/>"
        "<linearGradient id=\"g2\" xlink:href=\"#g3\"/>"
        "<radialGradient id=\"g3\"><stop stop-color=\"#ff0000\"/><stop style=\"stop-color: #ff0000\"/>"
        "<stop stop-color=\"blue\"/></radialGradient>"
        "<linearGradient id=\"loop1\" href=\"#loop2\"/><linearGradient id=\"loop2\" href=\"#loop1\"/></defs>";
    const Rgb red{255, 0, 0};

    const testing::LogCapture log("warn");
    // The value url(#g) followed by #fff is not a plain hex colour, so the group's own fill stays.
    // The chain g, g2, g3 is still followed through href and xlink:href, and the hex stops of g3,
    // in attribute and style form, become red.
    EXPECT_EQ(recolored(svg(defs + "<g id=\"t\" fill=\"url( '#g' ) #fff\"/>"), {fill({"t"}, red)}),
              svg(recoloured_defs + "<g id=\"t\" fill=\"url( '#g' ) #fff\"/>"));
    // A loop of gradients and a missing gradient both change nothing, and only the missing one is
    // warned about.
    EXPECT_EQ(recolored(svg(defs + "<g id=\"t\" fill=\"url(#loop1)\" stroke=\"url(#missing)\"/>"), {fill({"t"}, red)}),
              svg(defs + "<g id=\"t\" fill=\"url(#loop1)\" stroke=\"url(#missing)\"/>"));
    EXPECT_EQ(log.messages(log::Level::Warn, kTarget),
              (std::vector<std::string>{"Gradient missing not found or has no stops"}));

    // Two rules reaching the same stops: the first in the list decides.
    const std::string shared = "<defs><linearGradient id=\"s\"><stop stop-color=\"#123456\"/></linearGradient></defs>";
    // The order for b comes first, so its colour 010101 lands on the shared stop.
    EXPECT_EQ(recolored(svg(shared + "<g id=\"a\" fill=\"url(#s)\"/><g id=\"b\" stroke=\"url(#s)\"/>"),
                        {fill({"b"}, Rgb{1, 1, 1}), fill({"a"}, Rgb{2, 2, 2})}),
              svg("<defs><linearGradient id=\"s\"><stop stop-color=\"#010101\"/></linearGradient></defs>"
                  "<g id=\"a\" fill=\"url(#s)\"/><g id=\"b\" stroke=\"url(#s)\"/>"));
}

TEST(RecolorSvg, TintMovesColoursInOklch) {
    const auto lightness = [](Rgb color) { return srgb_to_oklch(color).l; };
    const Rgb grey{0x80, 0x80, 0x80};
    const Rgb red{0xff, 0x00, 0x00};

    // From a grey, every colour takes the chroma and hue of the wanted colour.
    const std::string group = "<g id=\"t\"><path fill=\"#808080\" stroke=\"#3366cc\"/></g>";
    // Each expected value keeps the OKLCH lightness of its own source colour and takes red's
    // chroma and hue, so the blue stroke loses its own hue.
    const std::string out = recolored(svg(group), {tint({"t"}, grey, red)});
    const Oklch red_oklch = srgb_to_oklch(red);
    const std::string expected_grey = format_color(oklch_to_srgb({lightness(grey), red_oklch.c, red_oklch.h}));
    const std::string expected_blue =
        format_color(oklch_to_srgb({lightness(Rgb{0x33, 0x66, 0xcc}), red_oklch.c, red_oklch.h}));
    EXPECT_EQ(out, svg("<g id=\"t\"><path fill=\"" + expected_grey + "\" stroke=\"" + expected_blue + "\"/></g>"));

    // A lighter wanted colour keeps each lightness; a darker one scales them all alike.
    const Rgb blue{0x33, 0x66, 0x99};
    // The wanted colour 99ccff is lighter than 336699, so each result stays within 0.01 of its
    // source lightness.
    auto lighter = recolor_svg(svg("<g id=\"t\" fill=\"#336699\" stroke=\"#6699cc\"/>"),
                               {tint({"t"}, blue, Rgb{0x99, 0xcc, 0xff})});
    ASSERT_TRUE(lighter);
    // Finds attribute="# and skips the name plus the two characters =", so the seven characters
    // taken start at #; fill="#404040" yields #404040.
    const auto value_of = [&](const std::string& text, const char* attribute) {
        const auto at = text.find(std::string(attribute) + "=\"#") + std::string(attribute).size() + 2;
        return *parse_color(text.substr(at, 7));
    };
    EXPECT_NEAR(lightness(value_of(*lighter, "fill")), lightness(blue), 0.01);
    EXPECT_NEAR(lightness(value_of(*lighter, "stroke")), lightness(Rgb{0x66, 0x99, 0xcc}), 0.01);

    auto darker = recolor_svg(svg("<g id=\"t\" fill=\"#808080\" stroke=\"#ffffff\"/>"),
                              {tint({"t"}, grey, Rgb{0x40, 0x40, 0x40})});
    ASSERT_TRUE(darker);
    EXPECT_EQ(format_color(value_of(*darker, "fill")), "#404040");
    // The darker wanted colour scales every lightness by the ratio of 404040 to 808080. White has
    // lightness 1, so the stroke's lightness should equal that ratio.
    const double factor = lightness(Rgb{0x40, 0x40, 0x40}) / lightness(grey);
    EXPECT_NEAR(lightness(value_of(*darker, "stroke")), factor, 0.01);

    // The first order to reach a value decides it.
    EXPECT_EQ(recolored(svg("<g id=\"t\" fill=\"#fff\"/>"), {fill({"t"}, Rgb{1, 2, 3}), tint({"t"}, grey, red)}),
              svg("<g id=\"t\" fill=\"#010203\"/>"));
}

TEST(RecolorSvg, NothingToDoReturnsTheTextUnread) {
    const testing::LogCapture log("warn");
    const std::string broken = "<svg><g id=\"t\" fill=\"#fff\">";
    // A tint from a colour to itself changes nothing, so the broken text comes back unparsed and
    // nothing is logged.
    auto same = recolor_svg(broken, {tint({"nowhere"}, Rgb{1, 2, 3}, Rgb{1, 2, 3})});
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, broken);
    EXPECT_TRUE(log.messages(log::Level::Warn, kTarget).empty());

    // A fill must parse, and the unclosed text fails at column 28, one past its 27 characters.
    auto failed = recolor_svg(broken, {fill({"t"}, Rgb{})});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to parse SVG: no element found at line 1, column 28");

    const std::string text = svg("<g id=\"t\" fill=\"#fff\"/>");
    // A missing id among the targets only warns; t is still recoloured.
    EXPECT_EQ(recolored(text, {fill({"missing", "t"}, Rgb{0, 0, 0})}), svg("<g id=\"t\" fill=\"#000000\"/>"));
    EXPECT_EQ(log.messages(log::Level::Warn, kTarget),
              (std::vector<std::string>{"Recolor target missing not found in the drawing"}));
}

TEST(RecolorSvg, ManyMissingIdsWarnFiveTimesThenOnceWithTheCount) {
    const testing::LogCapture log("warn");
    std::vector<std::string> ids;
    std::string body;
    // Eight missing ids and eight missing gradients give five warnings of each kind, target
    // warnings first, then one line per kind counting the remaining three.
    for (int i = 0; i < 8; ++i) {
        ids.push_back("missing" + std::to_string(i));
        body += "<path fill=\"url(#gone" + std::to_string(i) + ")\"/>";
    }
    ids.emplace_back("t");
    (void)recolored(svg("<g id=\"t\">" + body + "</g>"), {fill(ids, Rgb{1, 2, 3})});
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back("Recolor target missing" + std::to_string(i) + " not found in the drawing");
    for (int i = 0; i < 5; ++i) expected.push_back("Gradient gone" + std::to_string(i) + " not found or has no stops");
    expected.emplace_back("3 more recolor targets not found in the drawing");
    expected.emplace_back("3 more gradients not found or without stops");
    EXPECT_EQ(log.messages(log::Level::Warn, kTarget), expected);
}

TEST(RecolorSvg, LongChainsAndLoopsOfGradientsAreFollowedOnce) {
    // Shape i uses gradient i; gradient i refers to i + 1; the last has the stops. Beside
    // them, a loop of gradients without stops, used by as many shapes.
    constexpr int kCount = 300;
    std::string defs = "<defs>";
    std::string shapes;
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        const std::string next = std::to_string(i + 1);
        defs += "<linearGradient id=\"c" + n + "\" href=\"#c" + next + "\"/>";
        defs += "<linearGradient id=\"l" + n + "\" href=\"#l" + std::to_string((i + 1) % kCount) + "\"/>";
        shapes += "<path fill=\"url(#c" + n + ")\" stroke=\"url(#l" + n + ")\"/>";
    }
    // Only c300 has stops, so all 301 gradients of the chain must be followed to reach it from
    // shape 0.
    defs +=
        "<linearGradient id=\"c" + std::to_string(kCount) + "\"><stop stop-color=\"#fff\"/></linearGradient></defs>";
    const testing::LogCapture log("warn");
    const std::string out = recolored(svg(defs + "<g id=\"t\">" + shapes + "</g>"), {fill({"t"}, Rgb{1, 2, 3})});
    // The expected text cuts the stop colour and what follows off defs and appends the recoloured
    // end, so that one stop is the only change.
    EXPECT_EQ(out, svg(defs.substr(0, defs.size() - std::string_view("#fff\"/></linearGradient></defs>").size()) +
                       "#010203\"/></linearGradient></defs><g id=\"t\">" + shapes + "</g>"));
    // The loop of l gradients has no stops, yet it produces no warning.
    EXPECT_TRUE(log.messages(log::Level::Warn, kTarget).empty());
}

TEST(RecolorSvg, AGroupNamedAgainKeepsWhatTheFirstOrderGaveItsParts) {
    const std::string text =
        svg("<g id=\"outer\" fill=\"#111111\"><g id=\"inner\" fill=\"#222222\"><path stroke=\"#333333\"/></g>"
            "<path fill=\"#444444\"/></g>");
    const Rgb one{1, 1, 1};
    const Rgb two{2, 2, 2};
    // inner is recoloured first, so its fill and its path keep 010101 when the second order
    // reaches them through outer, while outer's other parts take 020202.
    EXPECT_EQ(recolored(text, {fill({"inner"}, one), fill({"outer", "inner"}, two)}),
              svg("<g id=\"outer\" fill=\"#020202\"><g id=\"inner\" fill=\"#010101\"><path stroke=\"#010101\"/></g>"
                  "<path fill=\"#020202\"/></g>"));
    // In reverse order outer reaches everything first, so the later order for inner changes
    // nothing.
    EXPECT_EQ(recolored(text, {fill({"outer"}, two), fill({"inner"}, one)}),
              svg("<g id=\"outer\" fill=\"#020202\"><g id=\"inner\" fill=\"#020202\"><path stroke=\"#020202\"/></g>"
                  "<path fill=\"#020202\"/></g>"));
}

TEST(RecolorEdits, OnATextReadOnceGiveTheRecolouredText) {
    const std::string text =
        svg("<defs><linearGradient id=\"g\"><stop stop-color=\"#abc\"/></linearGradient></defs>"
            "<g id=\"t\" fill=\"#fff\" style=\"stroke: #000\"><path fill=\"url(#g)\"/></g>");
    const std::vector<Recolor> orders{tint({"t"}, Rgb{0x80, 0x80, 0x80}, Rgb{0xff, 0, 0})};
    auto tree = read_svg(text);
    ASSERT_TRUE(tree) << tree.error();
    // Three values change: the group's fill, the stroke in its style and the gradient stop reached
    // through url(#g).
    const std::vector<svg_edit::Edit> edits = recolor_edits(text, **tree, orders);
    EXPECT_EQ(edits.size(), 3u);
    // The edits come out sorted by byte range, and applying them matches recolor_svg run with the
    // same orders.
    EXPECT_TRUE(std::is_sorted(edits.begin(), edits.end(),
                               [](const svg_edit::Edit& a, const svg_edit::Edit& b) { return a.range < b.range; }));
    EXPECT_EQ(svg_edit::apply_edits(text, edits), recolored(text, orders));
    // A tint to the same colour yields no edits, and changes_colors reports it as changing
    // nothing, while the fill shown counts as a change.
    EXPECT_TRUE(recolor_edits(text, **tree, {tint({"t"}, Rgb{1, 2, 3}, Rgb{1, 2, 3})}).empty());
    EXPECT_FALSE(changes_colors({tint({"t"}, Rgb{1, 2, 3}, Rgb{1, 2, 3})}));
    EXPECT_TRUE(changes_colors({fill({"t"}, Rgb{1, 2, 3})}));
}

}  // namespace
}  // namespace quarvelin
