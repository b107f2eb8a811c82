/*
 * Handles UTF-8 text: decodes one code point at a time with full validation, checks whole strings,
 * trims white space from both ends, encodes a code point and lowers ASCII letters. decode_utf8
 * underlies both the validity check and trim, which stops at the first byte it cannot decode.
 */
#include "quarvelin/support/text.hpp"

namespace quarvelin {

// The code points of the Unicode White_Space property: the switch lists the single ones, and the
// default covers U+2000 to U+200A.
bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::optional<DecodedChar> decode_utf8(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return DecodedChar{lead, 1};
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, 0x80 to 0xBF are
    // continuations, and 0xF5 upward would lead past U+10FFFF, so all of these fail.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of text fails; pos < size holds here, so the subtraction
    // cannot wrap.
    if (text.size() - pos < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each continuation adds six bits: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and UTF-16
    // surrogates.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return DecodedChar{value, length};
}

// Empty text is valid; the first position that does not decode makes it invalid.
bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto decoded = decode_utf8(text, pos);
        if (!decoded) return false;
        pos += decoded->length;
    }
    return true;
}

// Returns a view into text, valid only while the text's storage lives.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto decoded = decode_utf8(text, begin);
        if (!decoded || !is_white_space(decoded->code_point)) break;
        begin += decoded->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last character (at most three continuations).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto decoded = decode_utf8(text, start);
        // The last character must decode and end exactly at end, so a stray continuation byte
        // stops trimming. A trailing U+3000 (E3 80 80) steps start back to end - 3 and decodes
        // three bytes.
        if (!decoded || start + decoded->length != end || !is_white_space(decoded->code_point)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

void append_utf8(std::string& out, char32_t c) {
    // The byte count follows the value: U+00E9 is below 0x800 and becomes C3 A9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Only A to Z change; every byte of a multi-byte UTF-8 character is 0x80 or above and passes
// through untouched.
std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace quarvelin
