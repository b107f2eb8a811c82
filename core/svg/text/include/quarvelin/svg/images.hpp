// Images embedded in an SVG text as `data:` URLs: their pixel sizes, read from the headers
// of the encoded images, so that an image too large to decode is refused before the SVG
// renderer decodes it. A picture of a few kilobytes can declare a size that takes
// gigabytes once decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin {

// The most pixels one embedded image may have (4096 x 4096, 64 MB decoded), and all the
// different embedded images of one document together.
inline constexpr std::uint64_t max_image_pixels = 16'777'216;
inline constexpr std::uint64_t max_total_image_pixels = 33'554'432;

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size that an encoded PNG, JPEG, GIF, WebP or BMP image declares in its header; none
// for another kind of data or a header cut short.
std::optional<ImageSize> encoded_image_size(std::string_view bytes);

// The first `limit` bytes (or all, when fewer) of the data of a `data:` URL, base64 or
// percent-encoded; none when the text is no `data:` URL.
std::optional<std::string> data_url_bytes(std::string_view url, std::size_t limit);

// Checks the `data:` URLs of every `image` and `feImage` element (`href`, plain or XLink):
// each must be an image whose size can be read, of at most max_image_pixels, and the
// different ones together at most max_total_image_pixels. Other URLs are never loaded
// by the renderer and are not looked at. Errors, naming the element as "<image>" or
// "<image id="photo">":
//   "Embedded image in {} has {} x {} pixels, more than the {} an image may have"
//   "Embedded images have {} pixels together, more than the {} a drawing may have"
//   "Embedded image in {} is no PNG, JPEG, GIF, WebP or BMP image whose size can be read"
Result<void> check_embedded_images(const xml::Document& document);

}  // namespace quarvelin
