// SVG text to pixels: render trees, fitting into a box, and rasterising a whole document,
// one group in place, or one group cropped to its own box.
//
// Render trees are made by the SVG renderer (librsvg). The text handed to it has every
// `metadata` element cut out, so ids inside `metadata` never hide groups of the drawing.
// A group drawn alone keeps its ancestors' transforms but not their opacity, clip paths,
// masks or filters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/support/raster_image.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/drawing.hpp"
#include "quarvelin/svg/layers.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin {

// Canvas units: the document's size as the renderer gives it (96 DPI; without an absolute
// width and height, the viewBox size).
struct CanvasSize {
    float width = 0.0f;
    float height = 0.0f;
};

struct CanvasPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct CanvasBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// A group cut to its own layer box: `origin` is the canvas point of the image's top-left
// pixel; `ink_box` holds every pixel whose alpha is 16 or more.
struct GlyphImage {
    RasterImage image;
    CanvasPoint origin;
    CanvasBox ink_box;
};

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The process-wide system font database (fontconfig), built on first use.
class FontDatabase {
public:
    virtual ~FontDatabase() = default;
    virtual std::size_t face_count() const = 0;
};
std::shared_ptr<const FontDatabase> system_font_database();

// A parsed SVG document. Made once per text and only read afterwards; calls on one tree
// are serialised, different trees may be used on different threads at once. Drawing a
// group alone needs a document of the renderer in which the group's ancestors are made
// neutral: the tree's own when they carry no opacity, clip path, mask or filter (and no
// style sheet could give them one), else one per parent group, or one for a whole set of
// groups (isolate_together); a tree keeps the 8 used last of those, so that its memory
// stays a small multiple of the text's whatever the number of groups drawn alone.
class RenderTree {
public:
    class Impl;
    explicit RenderTree(std::unique_ptr<Impl> impl);
    RenderTree(RenderTree&&) noexcept;
    RenderTree& operator=(RenderTree&&) noexcept;
    ~RenderTree();

    CanvasSize size() const;
    // The XML tree of the text the tree was made from (`metadata` included).
    const xml::Document& document() const;
    // True when a rendered element (outside `metadata`) has this id.
    bool contains(std::string_view id) const;
    // The element's bounding box in canvas units (geometry without stroke, as drawn with
    // its ancestors' transforms); none when there is no such element or it has no extent.
    std::optional<CanvasBox> bounding_box(std::string_view id) const;
    // For a group: the box that holds everything it paints, strokes and filter effects
    // included; none when it paints nothing or is no group.
    std::optional<CanvasBox> layer_box(std::string_view id) const;
    // How many documents for drawing groups alone the tree keeps (at most 8).
    std::size_t cached_documents() const;
    // The groups with these ids are to be drawn alone, such as the frames of a sprite: one
    // document serves them all when drawing each from it gives the same pixels, so that the
    // work follows the number of groups, not groups times the size of the text. Ids that
    // name no group are passed over.
    void isolate_together(const std::vector<std::string>& ids) const;

    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Reads an SVG text into a render tree; the system fonts are attached only when the text
// contains "<text" or "<tspan". An error is the renderer's (or XML reader's) message, or
// that of check_embedded_images: embedded images too large are refused before the
// renderer decodes them.
Result<RenderTree> parse_svg_tree(std::string_view svg_text);
// The same for a text already read (`svg` is the tree of `svg_text`), which the render
// tree then shares.
Result<RenderTree> parse_svg_tree(std::string_view svg_text, SharedSvg svg);

// Fits a document of size w x h into a box: s = min(W / w, H / h) in 32-bit floats, and
// the size (w * s, h * s) cut toward zero, clamped to the box (NaN: 0): a document so thin
// that the scale overflows still never comes out larger than the box.
float fit_scale(CanvasSize size, std::uint32_t box_width, std::uint32_t box_height);
PixelSize fit_size(CanvasSize size, std::uint32_t box_width, std::uint32_t box_height);

// The whole document fitted into the box. A side that fits to 0 pixels is made 1 pixel.
// Fails with the renderer's message when the text cannot be read, or when the image
// would be larger than the renderer can draw.
Result<RasterImage> rasterize_svg(std::string_view svg_text, std::uint32_t box_width, std::uint32_t box_height);

// One group alone on a canvas of the fitted document size (a side of 0 pixels made 1), at
// its place in the drawing. Errors: "Element '{}' not found in SVG", "Element '{}' must be a group <g>",
// "Element '{}' has no visible area".
Result<RasterImage> rasterize_element_in_place(const RenderTree& tree, std::string_view id, std::uint32_t box_width,
                                               std::uint32_t box_height);

// One group alone, its layer box scaled by `scale`; same errors. Images with a side above
// 8192 pixels are refused as having no visible area.
Result<GlyphImage> rasterize_element_cropped(const RenderTree& tree, std::string_view id, float scale);

// The smallest pixel rectangle holding every pixel with alpha >= 16 (right and bottom one
// past the last such pixel); none when there is no such pixel.
struct PixelBox {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};
std::optional<PixelBox> ink_pixel_box(const RasterImage& image);

// Layer 0 read as a render tree and fitted into the box (fit_size). A layer 0 that the
// renderer cannot read gives 0 x 0.
PixelSize fitted_face_size(const LayerList& layers, std::uint32_t box_width, std::uint32_t box_height);

}  // namespace quarvelin
