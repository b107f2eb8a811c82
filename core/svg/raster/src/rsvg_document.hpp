// The SVG renderer over librsvg and cairo: one loaded document, its size, the geometry
// of its elements, and rendering of the document or one element into a pixel surface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/raster.hpp"

typedef struct _RsvgHandle RsvgHandle;
typedef struct _cairo_surface cairo_surface_t;

namespace quarvelin::rsvg {

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    // librsvg reports "nothing" as a rectangle of zeros.
    bool is_zero() const { return x == 0.0 && y == 0.0 && width == 0.0 && height == 0.0; }
};

struct Geometry {
    Rect ink;      // painted area, strokes included (filters left out)
    Rect logical;  // geometry without strokes
};

// The smallest pixel rectangle holding every pixel of a width x height image whose
// `alpha_at(x, y)` is `min_alpha` or more; none when there is no such pixel.
template <class AlphaAt>
std::optional<PixelBox> alpha_box(std::uint32_t width, std::uint32_t height, std::uint8_t min_alpha, AlphaAt alpha_at) {
    PixelBox box{width, height, 0, 0};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (alpha_at(x, y) < min_alpha) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    if (box.right == 0) return std::nullopt;
    return box;
}

// A transparent premultiplied ARGB32 image (cairo's native layout).
class Surface {
public:
    // Fails when cairo cannot make an image of this size.
    static Result<Surface> create(std::uint32_t width, std::uint32_t height);
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    ~Surface();

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    cairo_surface_t* get() const { return surface_; }
    // The pixels with any paint at all.
    std::optional<PixelBox> painted_box() const;
    // Tightly packed premultiplied RGBA.
    RasterImage to_raster_image() const;

private:
    Surface(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height);
    cairo_surface_t* surface_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// Where the canvas lands on a surface: surface point = (canvas point - origin) * scale.
struct Placement {
    double scale = 1.0;
    double origin_x = 0.0;
    double origin_y = 0.0;
};

class Document {
public:
    // Reads the text at 96 DPI. The size is the intrinsic size in pixels or, without an
    // absolute width and height, the viewBox size; a document without either fails.
    static Result<Document> load(std::string_view text);
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    ~Document();

    CanvasSize size() const { return size_; }
    bool has_element(std::string_view id) const;
    std::optional<Geometry> geometry(std::string_view id) const;
    // False when the renderer refuses to draw.
    bool render_document(Surface& surface, const Placement& placement) const;
    // The element alone, with the transforms of its ancestors.
    bool render_element(std::string_view id, Surface& surface, const Placement& placement) const;

private:
    Document(RsvgHandle* handle, CanvasSize size);
    RsvgHandle* handle_ = nullptr;
    CanvasSize size_;
};

}  // namespace quarvelin::rsvg
