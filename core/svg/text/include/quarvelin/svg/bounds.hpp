// The bounds rectangle of a face: find the named <rect> and measure it, and rewrite the
// root element of an SVG text so that its viewport is exactly that rectangle.
#pragma once

#include <string>
#include <string_view>

#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin {

struct BoundsRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;   // > 0 when made by find_bounds_rect
    float height = 0.0f;  // > 0 when made by find_bounds_rect
};

// Reads an SVG text with the XML reader; a failure gives "Failed to parse SVG: {}".
// The shared read step of the SVG editing operations.
Result<xml::Document> parse_svg_xml(std::string_view svg_text);

// Finds the first element (anywhere, `metadata` included) whose `id` is `id` and measures
// it; it must be an untransformed <rect> with a positive width and height.
Result<BoundsRect> find_bounds_rect(std::string_view svg_text, std::string_view id);
// The same on a text already read.
Result<BoundsRect> find_bounds_rect(const xml::Document& document, std::string_view id);

// Replaces the root element's `viewBox`, `width` and `height` by the rectangle's. Every
// other byte of the text stays as it is.
Result<std::string> apply_bounds(std::string_view svg_text, const BoundsRect& bounds);
// The same on a text already read: `document`, the tree of `svg_text`, becomes the tree of
// the new text, as reading that text would give it. Fails only when the root element's
// start tag is not in the text.
Result<std::string> apply_bounds(std::string_view svg_text, xml::Document& document, const BoundsRect& bounds);

}  // namespace quarvelin
