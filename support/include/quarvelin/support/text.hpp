// Text helpers shared by every library: Unicode white space, trimming and UTF-8 decoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// True for the 25 code points of the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The text without White_Space characters at either end. Invalid UTF-8 is never trimmed.
std::string_view trim(std::string_view text);

struct DecodedChar {
    char32_t code_point;
    std::size_t length;  // bytes taken from the text, 1 to 4
};

// Decodes the UTF-8 character that starts at `pos`; nothing when the bytes there are not
// a valid, shortest-form UTF-8 character (or `pos` is at the end).
std::optional<DecodedChar> decode_utf8(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

// ASCII-only lower case; for names and switches, never for user-visible text.
std::string ascii_lowercase(std::string_view text);

}  // namespace quarvelin
