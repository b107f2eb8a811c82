/*
 * Formats floats and doubles as text and parses decimal text back into them. Formatting splits a
 * finite value into its shortest round-tripping decimal digits and the position of the decimal
 * point (ShortestDigits), then lays them out plainly or as d.ddde±N. The display forms are always
 * plain; the debug forms give whole numbers a ".0" and switch to the exponent layout for very
 * large or very small magnitudes. Parsing checks a strict grammar itself, lets std::from_chars
 * round the text once, and maps an out-of-range result to infinity or zero.
 */
#include "quarvelin/support/numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "quarvelin/support/text.hpp"

namespace quarvelin {

// std::round sends halfway cases away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double value) { return std::round(value); }

namespace {

// The shortest decimal digits of a finite number: value = 0.d1d2d3... * 10^point,
// i.e. `point` digits stand before the decimal point.
struct ShortestDigits {
    bool negative = false;
    std::string digits;  // no leading zeros; "0" for zero
    int point = 1;
};

template <class Float>
ShortestDigits shortest_digits(Float value) {
    char buffer[64];
    // With no precision given, to_chars writes the shortest digits that read back to the same
    // value, so 1234.5 becomes "1.2345e+03" and 100 becomes "1e+02", with no trailing zeros in the
    // digits.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    ShortestDigits out;
    if (!text.empty() && text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    for (char c : mantissa)
        if (c != '.') out.digits.push_back(c);
    int exponent = 0;
    // from_chars for an int takes a '-' but not a '+', so a '+' after the 'e' is stepped over
    // first.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // "1.2345e+03" gives digits "12345" and exponent 3, so point is 4: four digits stand before
    // the decimal point.
    out.point = exponent + 1;
    return out;
}

// always_fraction appends ".0" when the digits make a whole number, so the text still reads as a
// fraction.
std::string plain_form(const ShortestDigits& d, bool always_fraction) {
    std::string out = d.negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    // 0.001 has digits "1" and point -2: "0.", then two zeros, then "1".
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= count) {
        // 100 has digits "1" and point 3: the two missing zeros are appended, giving "100" or
        // "100.0".
        out += d.digits;
        out.append(static_cast<std::size_t>(d.point - count), '0');
        if (always_fraction) out += ".0";
    } else {
        // 1234.5 has digits "12345" and point 4: "1234", then ".", then "5".
        out += d.digits.substr(0, static_cast<std::size_t>(d.point));
        out += '.';
        out += d.digits.substr(static_cast<std::size_t>(d.point));
    }
    return out;
}

// One digit before the point, the rest after, and an exponent of point - 1 with no '+' and no
// padding: digits "15" with point -6 give "1.5e-7".
std::string exponent_form(const ShortestDigits& d) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(d.point - 1);
    return out;
}

template <class Float>
const char* special_text(Float value) {
    // A NaN of either sign prints as "NaN".
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return nullptr;
}

template <class Float>
std::string display_form(Float value) {
    if (const char* special = special_text(value)) return special;
    // Never switches to an exponent: 1e20 prints as all twenty-one digits, and whole numbers get
    // no ".0".
    return plain_form(shortest_digits(value), false);
}

template <class Float>
std::string debug_form(Float value) {
    if (const char* special = special_text(value)) return special;
    const ShortestDigits d = shortest_digits(value);
    const Float magnitude = std::fabs(value);
    // Zero stays plain as "0.0"; 0.0001 gives "0.0001" while 0.00001 gives "1e-5". For float the
    // bounds are these constants rounded to float.
    if (magnitude != 0 && (magnitude >= Float(1e16) || magnitude < Float(1e-4))) return exponent_form(d);
    return plain_form(d, true);
}

// lower must already be lowercase; only ASCII letters in text are folded, so "INF" matches "inf".
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string display_f64(double value) { return display_form(value); }
std::string display_f32(float value) { return display_form(value); }
std::string debug_f64(double value) { return debug_form(value); }
std::string debug_f32(float value) { return debug_form(value); }

namespace {

// Reads a checked decimal number straight into Float, so that it is rounded only once.
template <class Float>
std::optional<Float> parse_decimal(std::string_view text, bool allow_sign) {
    constexpr Float infinity = std::numeric_limits<Float>::infinity();
    bool negative = false;
    // A sign is taken only when allow_sign is set; otherwise "-1" fails the grammar below.
    if (allow_sign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const Float sign = negative ? Float(-1) : Float(1);
    // The names match in any case and take the sign: "-Infinity" gives negative infinity and
    // "-nan" a NaN with its sign bit set.
    if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) return sign * infinity;
    if (equals_ignoring_case(text, "nan")) return std::copysign(std::numeric_limits<Float>::quiet_NaN(), sign);

    // Check the grammar ourselves: from_chars would also take a sign, "nan(...)" and hex.
    std::size_t i = 0;
    std::size_t int_digits = 0;
    std::size_t significant_int = 0;  // integer digits after leading zeros
    while (i < text.size() && is_digit(text[i])) {
        // "007" counts three int_digits but one significant digit.
        if (significant_int > 0 || text[i] != '0') ++significant_int;
        ++i;
        ++int_digits;
    }
    std::size_t frac_digits = 0;
    std::size_t leading_frac_zeros = 0;
    bool frac_nonzero_seen = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            // Counts the zeros between the point and the first nonzero digit: ".0012" counts 2.
            if (!frac_nonzero_seen && text[i] == '0')
                ++leading_frac_zeros;
            else
                frac_nonzero_seen = true;
            ++i;
            ++frac_digits;
        }
    }
    // At least one digit is needed: "" and "." fail, while "1." and ".5" pass.
    if (int_digits == 0 && frac_digits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        std::size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) {
            // Once exponent reaches 1e9, further digits are consumed but not added, so the long
            // long cannot overflow.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    // Anything left after the number, such as a space or a second sign, rejects the text.
    if (i != text.size()) return std::nullopt;

    Float value = 0;
    // The sign is already removed, so from_chars sees only what the grammar above accepted.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // On out-of-range, from_chars leaves value untouched, so the answer comes from the digits
    // counted above.
    if (result.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal magnitude.
        long long magnitude;
        // magnitude is the decimal exponent of the first nonzero digit: "123e400" gives 2 + 400 =
        // 402, overflow to infinity; "0.00012e-400" gives -3 - 1 - 400 = -404, underflow to zero.
        // All-zero digits give a zero with the sign.
        if (significant_int > 0)
            magnitude = static_cast<long long>(significant_int) - 1 + exponent;
        else if (frac_nonzero_seen)
            magnitude = -static_cast<long long>(leading_frac_zeros) - 1 + exponent;
        else
            return sign * Float(0);
        return magnitude >= 0 ? sign * infinity : sign * Float(0);
    }
    // Any other error, or a parse that stops short of the end, gives no value.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    // Multiplying by the sign turns "-0" into negative zero.
    return sign * value;
}

}  // namespace

std::optional<double> parse_f64(std::string_view text, bool allow_sign) {
    return parse_decimal<double>(text, allow_sign);
}

std::optional<float> parse_f32(std::string_view text, bool allow_sign) {
    return parse_decimal<float>(text, allow_sign);
}

}  // namespace quarvelin
