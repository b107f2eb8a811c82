// Colours: the "#rrggbb" text form, sRGB <-> OKLCH conversions and the mixing behind the
// formula functions mix, darken and lighten. Pure functions without state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin {

// An sRGB-encoded colour of three bytes.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// OKLCH: lightness (0 black .. 1 white), chroma (0 grey, growing with colourfulness) and
// hue in radians as atan2 gives it (any angle is accepted on input).
struct Oklch {
    double l = 0.0;
    double c = 0.0;
    double h = 0.0;
};

enum class ColorFunction : std::uint8_t {
    Mix,     // from the first colour towards the second
    Darken,  // towards black
    Lighten  // towards white
};

// Reads "#rrggbb": trimmed, any number of leading '#' (none too), then exactly six
// hexadecimal digits in either case. Anything else gives nothing.
std::optional<Rgb> parse_color(std::string_view text);

// "#rrggbb" with lower-case digits; parse_color reads it back to the same colour.
std::string format_color(Rgb color);

// The channels as debug output shows them: "(255, 128, 0)".
std::string debug_rgb(Rgb color);

Oklch srgb_to_oklch(Rgb color);

// Lightness is clamped to 0..1; a colour outside the sRGB gamut keeps lightness and hue and
// loses chroma (found by bisection) until it fits. A NaN lightness or hue gives black, a
// NaN chroma the grey of that lightness.
Rgb oklch_to_srgb(const Oklch& color);

// Moves each channel from the first colour towards the target by `share` (clamped to 0..1).
// `colors` holds two colours for Mix and one for Darken and Lighten; the caller makes sure.
Rgb mix_rgb(ColorFunction function, const std::vector<Rgb>& colors, double share);

}  // namespace quarvelin
