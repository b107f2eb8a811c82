/*
 * Reads the pixel size of images embedded as data URLs and rejects a drawing whose images cannot
 * be measured or are too large. check_embedded_images visits every image and feImage element and
 * takes its href, plain or in the xlink namespace. It decodes each distinct data URL with
 * data_url_bytes and passes the bytes to encoded_image_size, which picks a reader by the file
 * signature. Each image's width times height is checked against a per-image limit, and the running
 * sum against a per-drawing limit.
 */
#include "quarvelin/svg/images.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "quarvelin/svg/text_edit.hpp"

namespace quarvelin {

namespace {

// Headers come first; a JPEG's size may stand behind metadata blocks, and is then looked
// for in the whole image.
constexpr std::size_t header_bytes = 64 * 1024;

std::uint8_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

// Reads count bytes, most significant first; e.g. bytes 01 02 give 258. The caller must make sure
// at + count lies within bytes.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | byte_at(bytes, at + static_cast<std::size_t>(i));
    return value;
}

// Same, least significant first: bytes 01 02 give 513.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | byte_at(bytes, at + static_cast<std::size_t>(i));
    return value;
}

std::optional<ImageSize> png_size(std::string_view bytes) {
    // The IHDR chunk follows the 8-byte signature and its own length field, so its type is at 12,
    // the width at 16 and the height at 20.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return ImageSize{big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
}

// The size in the first start-of-frame segment, found by walking the segments.
std::optional<ImageSize> jpeg_size(std::string_view bytes) {
    // Starts after the start-of-image marker that encoded_image_size has already checked.
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (byte_at(bytes, at) != 0xFF) return std::nullopt;
        while (at < bytes.size() && byte_at(bytes, at) == 0xFF) ++at;  // fill bytes
        if (at >= bytes.size()) return std::nullopt;
        const std::uint8_t marker = byte_at(bytes, at++);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // end, or scan data before a frame
        if (at + 2 > bytes.size()) return std::nullopt;
        // The length counts its own two bytes but not the marker, so adding it to at, which points
        // at the length, lands on the next marker. A length of 0 would leave the walk in place.
        const std::uint32_t length = big_endian(bytes, at, 2);
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie in the C0 to CF range but are not start-of-frame markers, so they are
        // stepped over like other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 7 > bytes.size()) return std::nullopt;
            // After the length come precision (1 byte), height (2) and width (2), so the height is
            // at +3 and the width at +5.
            return ImageSize{big_endian(bytes, at + 5, 2), big_endian(bytes, at + 3, 2)};
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<ImageSize> gif_size(std::string_view bytes) {
    if (bytes.size() < 10) return std::nullopt;
    // The GIF logical screen width and height follow the six-byte signature.
    return ImageSize{little_endian(bytes, 6, 2), little_endian(bytes, 8, 2)};
}

std::optional<ImageSize> bmp_size(std::string_view bytes) {
    if (bytes.size() < 26) return std::nullopt;
    // A 12-byte info header stores 16-bit sides; larger headers store signed 32-bit sides at 18
    // and 22.
    if (little_endian(bytes, 14, 4) == 12) return ImageSize{little_endian(bytes, 18, 2), little_endian(bytes, 20, 2)};
    // E.g. a stored height of -100 gives 100. The 64-bit negation keeps the most negative value
    // from overflowing.
    const auto side = [&](std::size_t at) {
        const auto value = static_cast<std::int32_t>(little_endian(bytes, at, 4));
        // A negative height stands for rows from top to bottom.
        return value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value))
                         : static_cast<std::uint32_t>(value);
    };
    return ImageSize{side(18), side(22)};
}

std::optional<ImageSize> webp_size(std::string_view bytes) {
    if (bytes.size() < 30) return std::nullopt;
    const std::string_view chunk = bytes.substr(12, 4);
    // VP8X stores width minus one and height minus one as 24-bit values.
    if (chunk == "VP8X") return ImageSize{little_endian(bytes, 24, 3) + 1, little_endian(bytes, 27, 3) + 1};
    if (chunk == "VP8L") {
        if (byte_at(bytes, 20) != 0x2F) return std::nullopt;
        // After the 0x2F signature byte, width minus one sits in the low 14 bits and height minus
        // one in the next 14; e.g. 99 and 49 there give 100 x 50.
        const std::uint32_t bits = little_endian(bytes, 21, 4);
        return ImageSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk == "VP8 ") {
        // The 3-byte frame tag at 20 is followed by the start code 9D 01 2A and then 16-bit width
        // and height, whose top two scale bits are masked off.
        if (byte_at(bytes, 23) != 0x9D || byte_at(bytes, 24) != 0x01 || byte_at(bytes, 25) != 0x2A) return std::nullopt;
        return ImageSize{little_endian(bytes, 26, 2) & 0x3FFF, little_endian(bytes, 28, 2) & 0x3FFF};
    }
    return std::nullopt;
}

// Accepts both the standard and the URL-safe alphabet. Anything else, '=' included, gives -1, and
// the decoder skips it.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view without_leading_space(std::string_view text) {
    while (!text.empty() && svg_edit::is_xml_space(text.front())) text.remove_prefix(1);
    return text;
}

// A url shorter than five characters gives a shorter substring and so never matches.
bool is_data_url(std::string_view url) { return equals_ignoring_case(url.substr(0, 5), "data:"); }

// "<image>" or "<image id="photo">".
std::string element_name(const xml::Element& element) {
    const std::optional<std::string_view> id = element.id();
    if (!id) return fmt::format("<{}>", element.local_name);
    return fmt::format("<{} id=\"{}\">", element.local_name, *id);
}

}  // namespace

std::optional<ImageSize> encoded_image_size(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return png_size(bytes);
    if (bytes.starts_with("\xFF\xD8")) return jpeg_size(bytes);
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return gif_size(bytes);
    if (bytes.starts_with("BM")) return bmp_size(bytes);
    if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return webp_size(bytes);
    return std::nullopt;
}

// Gives no value for a url that is not a data URL, and an empty string for one without a comma.
// Each input character adds at most one byte and the limit is checked before each character, so
// the result never exceeds limit bytes.
std::optional<std::string> data_url_bytes(std::string_view url, std::size_t limit) {
    url = without_leading_space(url);
    if (!is_data_url(url)) return std::nullopt;
    const std::size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::string();
    // E.g. "image/png;base64" for the text between "data:" and the comma. Only a ";base64" ending,
    // in any case, selects base64.
    const std::string_view header = url.substr(5, comma - 5);
    const std::string_view data = url.substr(comma + 1);
    constexpr std::string_view base64_mark = ";base64";
    const bool base64 = header.size() >= base64_mark.size() &&
                        equals_ignoring_case(header.substr(header.size() - base64_mark.size()), base64_mark);
    std::string bytes;
    if (base64) {
        // Each character adds six bits, and once eight or more are waiting the top eight form a
        // byte. E.g. "QQ" adds 16 and 16, giving bits 1040 with count 12. Shifting right by 4
        // gives 65, and 4 bits stay waiting.
        std::uint32_t bits = 0;
        int count = 0;
        for (const char c : data) {
            if (bytes.size() >= limit) break;
            const int value = base64_value(c);
            if (value < 0) continue;  // white space, padding
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            count += 6;
            if (count >= 8) {
                count -= 8;
                bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
            }
        }
    } else {
        for (std::size_t at = 0; at < data.size() && bytes.size() < limit; ++at) {
            // A '%' followed by two hex digits becomes one byte, e.g. "%41" gives 65; any other
            // '%' is kept as it is.
            if (data[at] == '%' && at + 2 < data.size() && hex_value(data[at + 1]) >= 0 &&
                hex_value(data[at + 2]) >= 0) {
                bytes.push_back(static_cast<char>(hex_value(data[at + 1]) * 16 + hex_value(data[at + 2])));
                at += 2;
            } else {
                bytes.push_back(data[at]);
            }
        }
    }
    return bytes;
}

Result<void> check_embedded_images(const xml::Document& document) {
    // Keyed by views into the document's attribute values, so identical data URLs are decoded and
    // counted only once.
    std::unordered_set<std::string_view> seen;
    std::uint64_t total = 0;
    for (const xml::Element& element : document.elements) {
        if (element.local_name != "image" && element.local_name != "feImage") continue;
        const xml::Attribute* href = element.attribute("href");
        if (href == nullptr) href = element.attribute(xml::xlink_namespace, "href");
        if (href == nullptr) continue;
        const std::string_view url = without_leading_space(href->value);
        if (!is_data_url(url) || !seen.insert(url).second) continue;

        // url was checked to be a data URL, so data_url_bytes always returns a value here and the
        // dereference below holds.
        std::optional<std::string> bytes = data_url_bytes(url, header_bytes);
        std::optional<ImageSize> size = encoded_image_size(*bytes);
        // A full prefix may end before a JPEG frame header that lies behind large metadata, so the
        // whole URL is decoded again. A limit of url.size() is never reached early, since each
        // decoded byte uses at least one character.
        if (!size && bytes->size() == header_bytes) {
            bytes = data_url_bytes(url, url.size());
            size = encoded_image_size(*bytes);
        }
        if (!size) {
            return fail(
                fmt::format("Embedded image in {} is no PNG, JPEG, GIF, WebP or BMP image whose size can be read",
                            element_name(element)));
        }
        // Widened to 64 bits before multiplying, since two 32-bit sides can overflow 32 bits.
        const std::uint64_t pixels = std::uint64_t{size->width} * size->height;
        if (pixels > max_image_pixels) {
            return fail(fmt::format("Embedded image in {} has {} x {} pixels, more than the {} an image may have",
                                    element_name(element), size->width, size->height, max_image_pixels));
        }
        total += pixels;
        // Checked after each image, so the error names the sum at the first image that pushes it
        // over the limit.
        if (total > max_total_image_pixels) {
            return fail(fmt::format("Embedded images have {} pixels together, more than the {} a drawing may have",
                                    total, max_total_image_pixels));
        }
    }
    return {};
}

}  // namespace quarvelin
