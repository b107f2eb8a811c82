// Number helpers: saturating float-to-integer conversions, rounding and float texts.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// Saturating conversion: NaN gives 0, values beyond the range give the nearest bound,
// fractions are cut toward zero.
template <class Int>
Int saturate_cast(double value) {
    static_assert(std::numeric_limits<Int>::is_integer);
    if (value != value) return 0;
    // The bounds as doubles: the lower bound is exact, the upper is 2^bits (one past).
    constexpr double lower = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double upper_exclusive = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (value <= lower) return std::numeric_limits<Int>::min();
    if (value >= upper_exclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// Rounds halves away from zero (2.5 -> 3, -2.5 -> -3); NaN and infinities pass through.
double round_half_away(double value);

// Shortest texts that read back as the same number.
// Display: never exponent form; whole numbers without a fraction (1, 0.5, 1e21 in full).
std::string display_f64(double value);
std::string display_f32(float value);
// Debug: at least one fraction digit (1.0); exponent form at magnitude >= 1e16 or below
// 1e-4 (1e16, 1.5e-7); NaN, inf and -inf as in Display.
std::string debug_f64(double value);
std::string debug_f32(float value);

// Reads a decimal floating-point number: digits with an optional point and fraction, or a
// point and digits; an optional exponent (e/E, optional sign, digits). With `allow_sign`
// one leading "+" or "-" is accepted. "inf", "infinity" and "nan" in any letter case are
// accepted (after the sign, when allowed). Nothing else may stand in the text. Values too
// large become infinity, too small become zero. Locale-independent.
std::optional<double> parse_f64(std::string_view text, bool allow_sign = false);
// The same reader rounding once, straight to a 32-bit float (beyond its range: infinity or 0).
std::optional<float> parse_f32(std::string_view text, bool allow_sign = false);

}  // namespace quarvelin
