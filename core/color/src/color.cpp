/*
 * Converts colours between the "#rrggbb" text form, sRGB bytes and OKLCH, and mixes them channel
 * by channel. Bytes are decoded to linear light through a table built once, then taken through the
 * OKLab matrices to lightness, chroma and hue. The way back rebuilds OKLab from chroma and hue,
 * inverts the matrices, and bisects chroma downwards while the result lies outside the gamut.
 * Computed channels return to bytes through to_byte, which rounds and clamps, so a NaN reaching it
 * becomes 0.
 */
#include "quarvelin/color/color.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "quarvelin/support/numbers.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin {
namespace {

// Gives the digit's value or -1, which parse_color takes as a refusal; for example 'B' gives 11.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The sRGB transfer curve to linear light: linear below 0.04045 and a 2.4 power above it, so byte
// 255 gives 1.0.
double decode_channel(std::uint8_t channel) {
    const double x = channel / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Decoding depends only on the byte, so it is computed once per byte value.
const std::array<double, 256>& linear_table() {
    // A function-local static, so the table is filled once, on first use, and the language makes
    // that first fill thread-safe.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int i = 0; i < 256; ++i) values[i] = decode_channel(static_cast<std::uint8_t>(i));
        return values;
    }();
    return table;
}

// The inverse of decode_channel, taking linear light back to the encoded 0..1 range.
double encode_channel(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

// Rounds halves away from zero and clamps to a byte; NaN gives 0.
std::uint8_t to_byte(double value) {
    const double rounded = round_half_away(value);
    if (!(rounded >= 0.0)) return 0;  // NaN and negatives
    if (rounded > 255.0) return 255;
    return static_cast<std::uint8_t>(rounded);
}

// Clamps to [0, 1]; NaN passes through unchanged.
double clamp_unit(double x) {
    if (x < 0.0) return 0.0;
    if (x > 1.0) return 1.0;
    return x;
}

struct Linear {
    double r;
    double g;
    double b;
};

// Inverts the OKLab steps of srgb_to_oklch: the first matrix gives the cube roots, cubing undoes
// cbrt, and the second matrix gives linear sRGB, which may fall outside 0..1.
Linear oklab_to_linear(double lightness, double a, double b) {
    const double l_ = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = lightness - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    return {
        4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s,
    };
}

// The tolerance lets values that miss 0 or 1 only by rounding count as inside; clamp_unit later
// removes that overshoot.
bool channel_in_gamut(double x) {
    // NaN fails both comparisons and so lies outside.
    return x >= -0.000001 && x <= 1.000001;
}

bool in_gamut(const Linear& c) { return channel_in_gamut(c.r) && channel_in_gamut(c.g) && channel_in_gamut(c.b); }

}  // namespace

std::optional<Rgb> parse_color(std::string_view text) {
    std::string_view rest = trim(text);
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    // The size is checked after the '#' are stripped, so "# ff8000" fails: the space leaves seven
    // characters.
    if (rest.size() != 6) return std::nullopt;
    std::array<int, 6> digits{};
    for (std::size_t i = 0; i < 6; ++i) {
        digits[i] = hex_digit(rest[i]);
        if (digits[i] < 0) return std::nullopt;
    }
    // Two digits per byte, high digit first: "ff", "80", "00" give 255, 128, 0.
    return Rgb{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
               static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
               static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
}

std::string format_color(Rgb color) {
    static constexpr char hex[] = "0123456789abcdef";
    // Filled with '#', so position 0 already holds it and only the six digit slots are
    // overwritten.
    std::string text(7, '#');
    const std::uint8_t channels[3] = {color.r, color.g, color.b};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = hex[channels[i] >> 4];
        text[2 + 2 * i] = hex[channels[i] & 0x0f];
    }
    return text;
}

std::string debug_rgb(Rgb color) { return fmt::format("({}, {}, {})", color.r, color.g, color.b); }

Oklch srgb_to_oklch(Rgb color) {
    const auto& table = linear_table();
    const double r = table[color.r];
    const double g = table[color.g];
    const double b = table[color.b];

    const double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
    const double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
    const double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
    const double l_ = std::cbrt(l);
    const double m_ = std::cbrt(m);
    const double s_ = std::cbrt(s);

    const double lightness = 0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_;
    const double lab_a = 1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_;
    const double lab_b = 0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_;
    // Chroma and hue are the polar form of a and b; black gives a = b = 0, and atan2(0, 0) is 0.
    return {lightness, std::hypot(lab_a, lab_b), std::atan2(lab_b, lab_a)};
}

Rgb oklch_to_srgb(const Oklch& color) {
    // A NaN lightness passes the clamp and ends as black; a NaN or negative chroma fails the test
    // and becomes 0, giving the grey of that lightness.
    const double lightness = clamp_unit(color.l);
    const double chroma = color.c > 0.0 ? color.c : 0.0;
    const double cos_h = std::cos(color.h);
    const double sin_h = std::sin(color.h);
    // A NaN hue makes both components NaN even at chroma 0, so the result is black.
    const auto at_chroma = [&](double k) { return oklab_to_linear(lightness, k * cos_h, k * sin_h); };

    Linear linear = at_chroma(chroma);
    if (!in_gamut(linear)) {
        // Chroma 0 is in gamut for any lightness in 0..1, so low always holds a fitting chroma; 24
        // halvings narrow the gap to chroma / 2^24.
        double low = 0.0;
        double high = chroma;
        for (int step = 0; step < 24; ++step) {
            const double mid = (low + high) * 0.5;
            if (in_gamut(at_chroma(mid))) {
                low = mid;
            } else {
                high = mid;
            }
        }
        linear = at_chroma(low);
    }
    // clamp_unit removes the small overshoot that in_gamut allows before the channels are encoded.
    return {to_byte(encode_channel(clamp_unit(linear.r)) * 255.0),
            to_byte(encode_channel(clamp_unit(linear.g)) * 255.0),
            to_byte(encode_channel(clamp_unit(linear.b)) * 255.0)};
}

Rgb mix_rgb(ColorFunction function, const std::vector<Rgb>& colors, double share) {
    share = clamp_unit(share);
    const Rgb start = colors.at(0);
    Rgb target{};
    switch (function) {
        case ColorFunction::Mix:
            target = colors.at(1);
            break;
        case ColorFunction::Darken:
            target = Rgb{0, 0, 0};
            break;
        case ColorFunction::Lighten:
            target = Rgb{255, 255, 255};
            break;
    }
    // A linear step per channel. For example, Lighten from 0 with share 0.25 gives 255 * 0.25 =
    // 63.75, which rounds to 64; a NaN share passes clamp_unit and makes every channel 0.
    const auto channel = [share](std::uint8_t from, std::uint8_t to) {
        const double s = from;
        return to_byte((static_cast<double>(to) - s) * share + s);
    };
    return {channel(start.r, target.r), channel(start.g, target.g), channel(start.b, target.b)};
}

}  // namespace quarvelin
