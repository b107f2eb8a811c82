/*
 * Converts between UTF-8 text and the UTF-16LE bytes of registry strings. Encoding replaces each
 * byte that decode_utf8 cannot read with U+FFFD and can append a NUL terminator. Decoding joins
 * surrogate pairs; the lossy form replaces lone surrogates and ignores an odd last byte, while the
 * exact form refuses both.
 */
#include "utf16.hpp"

#include "quarvelin/support/text.hpp"

namespace quarvelin::registry {
namespace {

void push_unit(std::vector<std::uint8_t>& out, std::uint16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xff));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Decodes the units; `strict` refuses what the lossy form replaces.
std::optional<std::string> decode(std::span<const std::uint8_t> bytes, bool strict) {
    if (strict && bytes.size() % 2 != 0) return std::nullopt;
    const std::size_t count = bytes.size() / 2;
    // Each unit is two bytes, low byte first.
    auto unit_at = [&](std::size_t i) { return static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t unit = unit_at(i);
        char32_t code_point = unit;
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < count && unit_at(i + 1) >= 0xdc00 && unit_at(i + 1) <= 0xdfff) {
            // Example: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1F600.
            code_point = 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (unit_at(i + 1) - 0xdc00);
            ++i;
        } else if (unit >= 0xd800 && unit <= 0xdfff) {
            if (strict) return std::nullopt;
            code_point = 0xfffd;
        }
        append_utf8(out, code_point);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> utf16le_from_utf8(std::string_view text, bool terminate) {
    std::vector<std::uint8_t> out;
    out.reserve(2 * (text.size() + 1));
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t code_point = 0xfffd;
        if (const auto decoded = decode_utf8(text, pos)) {
            code_point = decoded->code_point;
            pos += decoded->length;
        } else {
            ++pos;
        }
        if (code_point >= 0x10000) {
            // Example: U+1F600 gives v = 0xF600, which is written as the units d83d and de00.
            const char32_t v = code_point - 0x10000;
            push_unit(out, static_cast<std::uint16_t>(0xd800 + (v >> 10)));
            push_unit(out, static_cast<std::uint16_t>(0xdc00 + (v & 0x3ff)));
        } else {
            push_unit(out, static_cast<std::uint16_t>(code_point));
        }
    }
    // The terminator is one zero unit, two zero bytes, as clean_text expects at the end of REG_SZ
    // data.
    if (terminate) push_unit(out, 0);
    return out;
}

// The lossy decode never returns nullopt, so the dereference always has a value.
std::string utf8_from_utf16le_lossy(std::span<const std::uint8_t> bytes) { return *decode(bytes, false); }

std::optional<std::string> utf8_from_utf16le_exact(std::span<const std::uint8_t> bytes) { return decode(bytes, true); }

}  // namespace quarvelin::registry
