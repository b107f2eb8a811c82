/*
 * Builds the leading bytes of PNG, JPEG, GIF, BMP and WebP images and checks three things: that
 * encoded_image_size reads their pixel size, that data_url_bytes decodes data URLs, and that
 * check_embedded_images refuses embedded images over the per-image or per-drawing pixel limit. The
 * byte builders feed base64, and base64 feeds image. Its markup goes to check, which wraps it in
 * an SVG root, parses it with parse_svg_xml and hands the tree to check_embedded_images. Each
 * table row carries a name that is printed on failure, so one failing row can be told apart from
 * the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarvelin/svg/bounds.hpp"
#include "quarvelin/svg/images.hpp"

namespace quarvelin {
namespace {

// Writes the lowest bytes of value, most significant first. For example, big_endian(17, 2) gives a
// zero byte, then a byte of 17.
std::string big_endian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Writes the same bytes in the opposite order. A negative int wraps to uint32 first, so
// little_endian(-32, 4) writes 4294967264, which the BMP case uses as a negative height.
std::string little_endian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The first bytes of images of each kind, as far as their size; the rest is left out.
std::string png(std::uint32_t width, std::uint32_t height) {
    // A fixed 16-byte prefix is followed by width and height as four-byte big-endian numbers and
    // five more bytes, so each result is 29 bytes long. Cutting it to 20 bytes, as the table does,
    // keeps the width but drops the height.
    return std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + big_endian(width, 4) + big_endian(height, 4) +
           std::string("\x08\x06\0\0\0", 5);
}

// The frame stores height before width, each in two big-endian bytes; the twelve trailing bytes
// only fill the frame out.
std::string jpeg(std::uint32_t width, std::uint32_t height) {
    // A start of image, an application block of 14 bytes, then the frame.
    return std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20) + "\xFF\xC2" + big_endian(17, 2) +
           "\x08" + big_endian(height, 2) + big_endian(width, 2) + std::string(12, '\x01');
}

// Wraps content in a RIFF container with one chunk, after padding content with zero bytes to at
// least 14 bytes. The RIFF length is the content size plus 12, for the four-letter form, the chunk
// name and the chunk length.
std::string riff(std::string_view chunk, std::string content) {
    content.resize(std::max<std::size_t>(content.size(), 14), '\0');
    return "RIFF" + little_endian(static_cast<std::uint32_t>(content.size() + 12), 4) + "WEBP" + std::string(chunk) +
           little_endian(static_cast<std::uint32_t>(content.size()), 4) + content;
}

// Produces base64 with padding. Each group of up to three bytes becomes count + 1 digits, then '='
// up to four; for example, the last two bytes of Hello give three digits and one '='.
std::string base64(std::string_view bytes) {
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t group = 0;
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        for (std::size_t i = 0; i < 3; ++i) {
            // Missing bytes of a short final group are shifted in as zeros, so the digit positions
            // stay those of a full group.
            group = (group << 8) | (i < count ? static_cast<std::uint8_t>(bytes[at + i]) : 0u);
        }
        for (std::size_t i = 0; i < 4; ++i) out += i <= count ? digits[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
    return out;
}

TEST(EncodedImageSize, ReadsTheHeaderOfEachKind) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<ImageSize> size;
    };
    // Extended WebP stores width and height minus one in three bytes each, so 4999 and 99 give
    // 5000 x 100. The lossless case packs width minus one into the low 14 bits and height minus
    // one above them, so 19 and 9 give 20 x 10.
    const Case cases[] = {
        {"PNG", png(20000, 3), ImageSize{20000, 3}},
        {"JPEG", jpeg(640, 480), ImageSize{640, 480}},
        {"GIF", "GIF89a" + little_endian(300, 2) + little_endian(200, 2) + std::string(4, '\0'), ImageSize{300, 200}},
        {"BMP from the top down",
         "BM" + std::string(12, '\0') + little_endian(40, 4) + little_endian(64, 4) + little_endian(-32, 4),
         ImageSize{64, 32}},
        {"WebP, extended", riff("VP8X", std::string(4, '\0') + little_endian(4999, 3) + little_endian(99, 3)),
         ImageSize{5000, 100}},
        {"WebP, lossless", riff("VP8L", "\x2F" + little_endian((9u << 14) | 19u, 4)), ImageSize{20, 10}},
        {"WebP, lossy",
         riff("VP8 ", std::string("\0\0\0\x9D\x01\x2A", 6) + little_endian(16383, 2) + little_endian(7, 2)),
         ImageSize{16383, 7}},
        {"PNG cut short", png(1, 1).substr(0, 20), std::nullopt},
        {"JPEG whose data comes before its frame", std::string("\xFF\xD8\xFF\xDA\0\x02", 6) + jpeg(1, 1), std::nullopt},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded_image_size(c.bytes), c.size) << c.name;
    }
}

TEST(DataUrlBytes, DecodesBase64AndPercentEncoding) {
    // Leading blanks, a newline inside the base64 and an upper-case BASE64 are all accepted. The
    // second argument caps the decoded bytes, so a cap of 2 keeps only He.
    EXPECT_EQ(data_url_bytes(" data:image/png;BASE64,SGVs\n bG8=", 100), "Hello");
    EXPECT_EQ(data_url_bytes("data:image/png;base64,SGVsbG8=", 2), "He");
    // Percent escapes decode only when two hex digits follow, so %zz and a trailing %4 stay as
    // written. A data URL without a comma gives an empty string, and a URL that is not data gives
    // no value.
    EXPECT_EQ(data_url_bytes("DATA:,a%20b%zz%4", 100), "a b%zz%4");
    EXPECT_EQ(data_url_bytes("data:nothing", 100), "");
    EXPECT_EQ(data_url_bytes("picture.png", 100), std::nullopt);
}

// Declares the xlink namespace so bodies can use xlink:href. A parse failure comes back as the
// error and never reaches the check.
Result<void> check(std::string_view body) {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
                             std::string(body) + "</svg>";
    auto document = parse_svg_xml(text);
    if (!document) return fail(document.error());
    return check_embedded_images(*document);
}

// attributes is placed right before href, so passing xlink: yields xlink:href, and an id attribute
// needs its own trailing blank.
std::string image(std::string_view attributes, std::string_view bytes, std::string_view tag = "image") {
    return "<" + std::string(tag) + " " + std::string(attributes) + "href=\"data:image/png;base64," + base64(bytes) +
           "\"/>";
}

TEST(CheckEmbeddedImages, RefusesImagesTooLargeOrOfAnUnknownSize) {
    const std::string square = png(4096, 4096);
    struct Case {
        std::string name;
        std::string body;
        std::string error;  // empty: accepted
    };
    // The per-image limit is 16777216 pixels, exactly 4096 x 4096, and the drawing limit is twice
    // that. The last accepted row totals 16777216 + 16773120 + 4095 = 33554431 pixels, one under
    // the limit. Swapping its 1 x 4095 image for 2 x 4096 gives 33558528 pixels, which is refused.
    const Case cases[] = {
        {"the largest image", image("", square), ""},
        {"one used twice counts once", image("", square) + image("", square), ""},
        {"a URL that is not data is never loaded", "<image href=\"huge.png\"/><image href=\"#x\"/>", ""},
        {"the image of the report", image("id=\"photo\" ", png(20000, 20000)),
         "Embedded image in <image id=\"photo\"> has 20000 x 20000 pixels, more than the 16777216 an image may have"},
        {"through the XLink name", image("xlink:", jpeg(4097, 4096)),
         "Embedded image in <image> has 4097 x 4096 pixels, more than the 16777216 an image may have"},
        {"in a filter", image("", png(65535, 65535), "feImage"),
         "Embedded image in <feImage> has 65535 x 65535 pixels, more than the 16777216 an image may have"},
        {"two of the largest together", image("", square) + image("", png(4096, 4095)) + image("", png(1, 4095)), ""},
        {"too many together", image("", square) + image("", png(4096, 4095)) + image("", png(2, 4096)),
         "Embedded images have 33558528 pixels together, more than the 33554432 a drawing may have"},
        {"an unknown kind", "<image id=\"v\" href=\"data:image/svg+xml,%3Csvg/%3E\"/>",
         "Embedded image in <image id=\"v\"> is no PNG, JPEG, GIF, WebP or BMP image whose size can be read"},
    };
    // An empty error string means the check must succeed; otherwise the message must match word
    // for word.
    for (const Case& c : cases) {
        const Result<void> checked = check(c.body);
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error(), c.error) << c.name;
        }
    }
}

TEST(CheckEmbeddedImages, FindsAFrameBehindLongMetadataBlocks) {
    // Blocks of 60000 bytes before the frame: beyond the first look at the header.
    std::string bytes("\xFF\xD8", 2);
    // Each block's two-byte length counts itself, so 60002 covers the 60000 filler bytes, and
    // three blocks put the frame about 180000 bytes in.
    for (int i = 0; i < 3; ++i) bytes += "\xFF\xE1" + big_endian(60002, 2) + std::string(60000, 'x');
    // substr(2) drops the two bytes the builder begins with, since bytes already starts with them.
    bytes += jpeg(5000, 5000).substr(2);
    const Result<void> checked = check(image("", bytes));
    ASSERT_FALSE(checked);
    // 5000 x 5000 is 25000000 pixels, over the per-image limit, so this error shows the frame
    // behind the blocks was found.
    EXPECT_EQ(checked.error(),
              "Embedded image in <image> has 5000 x 5000 pixels, more than the 16777216 an image may have");
}

}  // namespace
}  // namespace quarvelin
