/*
 * Checks the colour functions against fixed cases and exhaustive sweeps. Parsing is tested on
 * notations it accepts and refuses, and formatting on exact text and on reading back. The OKLCH
 * conversions are tested on known values, clamping, NaN inputs, hue angles beyond one turn, and a
 * round trip of every colour. Mixing is tested on each function and on shares outside 0..1, NaN
 * and infinity.
 */
#include "quarvelin/color/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvelin {
namespace {

// A quiet NaN, used to reach the NaN branches of oklch_to_srgb and mix_rgb.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Every entry is the same colour, varied in surrounding whitespace, digit case and the number of
// leading '#'.
TEST(ParseColor, AcceptsTheNotationsOfOneColour) {
    for (const char* text :
         {"#ff8000", "#FF8000", "ff8000", "##ff8000", "  #ff8000\t", "\n#Ff8000\r\n", "\xC2\xA0#ff8000\xE3\x80\x80"}) {
        const auto color = parse_color(text);
        ASSERT_TRUE(color.has_value()) << text;
        EXPECT_EQ(*color, (Rgb{255, 128, 0})) << text;
    }
}

// Wrong digit counts, non-hex digits, inner spaces, trailing words and other prefixes must all
// give nothing; "###" leaves no digits once stripped.
TEST(ParseColor, RefusesAnythingElse) {
    for (const char* text : {"#fff", "#ff800", "#ff80001", "#gg0000", "# ff8000", "", "###", "#ff 800", "#ff8000 x",
                             "0xff8000", "+ff8000"}) {
        EXPECT_FALSE(parse_color(text).has_value()) << text;
    }
}

TEST(FormatColor, WritesLowerCaseHexadecimal) {
    EXPECT_EQ(format_color({255, 128, 0}), "#ff8000");
    EXPECT_EQ(format_color({0, 0, 0}), "#000000");
    EXPECT_EQ(format_color({10, 171, 205}), "#0aabcd");
}

// Sweeps each channel through 0..255 while the other two stay fixed, so every byte appears in
// every position.
TEST(FormatColor, EveryColourReadsBack) {
    for (int v = 0; v < 256; ++v) {
        for (const Rgb color : {Rgb{static_cast<std::uint8_t>(v), 0, 255}, Rgb{1, static_cast<std::uint8_t>(v), 2},
                                Rgb{254, 3, static_cast<std::uint8_t>(v)}}) {
            EXPECT_EQ(parse_color(format_color(color)), color);
        }
    }
}

// White reaches 1 only within the rounding of the matrices, while black stays exactly zero through
// every step.
TEST(SrgbToOklch, WhiteAndBlack) {
    const Oklch white = srgb_to_oklch({255, 255, 255});
    EXPECT_NEAR(white.l, 1.0, 1e-8);
    EXPECT_LT(white.c, 1e-7);
    const Oklch black = srgb_to_oklch({0, 0, 0});
    EXPECT_EQ(black.l, 0.0);
    EXPECT_EQ(black.c, 0.0);
    EXPECT_EQ(black.h, 0.0);
}

TEST(SrgbToOklch, KnownColour) {
    // Pure sRGB red in OKLCH.
    const Oklch red = srgb_to_oklch({255, 0, 0});
    EXPECT_NEAR(red.l, 0.627955, 1e-5);
    EXPECT_NEAR(red.c, 0.257683, 1e-5);
    EXPECT_NEAR(red.h, 0.510228, 1e-5);  // 29.23 degrees
}

// For example, a NaN hue makes a and b NaN even at chroma 0, and bisection cannot bring it into
// gamut, so the result is black.
TEST(OklchToSrgb, Cases) {
    struct Case {
        Oklch input;
        Rgb expected;
    };
    const Case cases[] = {
        {{0.7, 0.4, 0.0}, {255, 87, 153}},   // out of gamut: chroma is reduced
        {{1.2, 0.1, 1.0}, {255, 255, 255}},  // lightness clamped to 1
        {{-1.0, 0.3, 1.0}, {0, 0, 0}},       // lightness clamped to 0
        {{kNan, 0.0, 0.0}, {0, 0, 0}},       // NaN lightness, even without chroma
        {{0.5, 0.0, kNan}, {0, 0, 0}},       // NaN hue, even without chroma
        {{0.5, 0.1, kNan}, {0, 0, 0}},
        {{1.0, kNan, 2.0}, {255, 255, 255}},  // NaN chroma: the grey of that lightness
        {{0.0, kNan, 2.0}, {0, 0, 0}},
        {{1.0, -0.3, 2.0}, {255, 255, 255}},  // negative chroma counts as none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oklch_to_srgb(c.input), c.expected) << c.input.l << ", " << c.input.c << ", " << c.input.h;
    }
}

// A NaN chroma must give back the exact grey, which shows that chroma is taken as 0 rather than
// bisected.
TEST(OklchToSrgb, NanChromaGivesTheGreyOfItsLightness) {
    const Oklch grey = srgb_to_oklch({119, 119, 119});
    EXPECT_EQ(oklch_to_srgb({grey.l, kNan, 1.0}), (Rgb{119, 119, 119}));
}

// Whole turns change cos and sin only by rounding, which is too little to move any byte.
TEST(OklchToSrgb, AnyHueAngleIsAccepted) {
    const Oklch orange = srgb_to_oklch({255, 128, 0});
    const double turn = 2.0 * std::acos(-1.0);
    EXPECT_EQ(oklch_to_srgb({orange.l, orange.c, orange.h + 3.0 * turn}), (Rgb{255, 128, 0}));
    EXPECT_EQ(oklch_to_srgb({orange.l, orange.c, orange.h - 2.0 * turn}), (Rgb{255, 128, 0}));
}

// Walks all 2^24 colours; the post-increment counts every mismatch but reports only the first ten.
TEST(OklchRoundTrip, EveryColourComesBackUnchanged) {
    std::size_t mismatches = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const Rgb color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                static_cast<std::uint8_t>(b)};
                const Rgb back = oklch_to_srgb(srgb_to_oklch(color));
                if (back != color && mismatches++ < 10) {
                    ADD_FAILURE() << format_color(color) << " came back as " << format_color(back);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// Shares are clamped: 2.0 reaches the target, -1.0 stays at the start and infinity darkens fully,
// while a NaN share gives black.
TEST(MixRgb, Cases) {
    struct Case {
        ColorFunction function;
        std::vector<Rgb> colors;
        double share;
        Rgb expected;
    };
    const Case cases[] = {
        {ColorFunction::Mix, {{0, 0, 0}, {255, 255, 255}}, 0.5, {128, 128, 128}},  // 127.5 rounds up
        {ColorFunction::Darken, {{255, 255, 255}}, 0.5, {128, 128, 128}},
        {ColorFunction::Lighten, {{0, 0, 0}}, 0.25, {64, 64, 64}},
        {ColorFunction::Mix, {{10, 20, 30}, {200, 100, 0}}, 2.0, {200, 100, 0}},
        {ColorFunction::Mix, {{10, 20, 30}, {200, 100, 0}}, -1.0, {10, 20, 30}},
        {ColorFunction::Mix, {{10, 20, 30}, {200, 100, 0}}, kNan, {0, 0, 0}},
        {ColorFunction::Darken, {{255, 255, 255}}, std::numeric_limits<double>::infinity(), {0, 0, 0}},
        {ColorFunction::Lighten, {{1, 2, 3}}, 0.0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mix_rgb(c.function, c.colors, c.share), c.expected) << c.share;
    }
}

}  // namespace
}  // namespace quarvelin
