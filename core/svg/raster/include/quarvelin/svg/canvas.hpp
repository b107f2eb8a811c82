// Drawing onto a canvas of one's own: a transparent premultiplied RGBA surface onto which a
// whole document, one group of it, or a pixel picture is drawn under a map, one over the
// other (source-over); PNG pictures decoded; the extent of a whole drawing measured.
//
// A canvas is used by one thread at a time; drawing a render tree takes the tree's lock, so
// canvases on different threads may draw the same tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "quarvelin/support/raster_image.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

// A 2-D affine map: (x, y) -> (xx x + xy y + x0, yx x + yy y + y0).
struct Affine {
    double xx = 1.0;
    double yx = 0.0;
    double xy = 0.0;
    double yy = 1.0;
    double x0 = 0.0;
    double y0 = 0.0;

    static Affine scale(double sx, double sy) { return Affine{sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    static Affine translate(double dx, double dy) { return Affine{1.0, 0.0, 0.0, 1.0, dx, dy}; }
    // First `inner`, then this map.
    Affine after(const Affine& inner) const;
};

class Canvas {
public:
    // Fails with "Cannot make a canvas of {w} x {h} pixels: {reason}" for a side of 0 or one
    // beyond what the renderer can draw (32767), or when memory runs out.
    static Result<Canvas> create(std::uint32_t width, std::uint32_t height);
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    ~Canvas();

    std::uint32_t width() const;
    std::uint32_t height() const;
    // The pixels as they stand, premultiplied RGBA.
    RasterImage to_image() const;

    class Impl;
    Impl& impl() const { return *impl_; }

private:
    explicit Canvas(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The whole document, its canvas units mapped to canvas pixels by `map`. A map that only
// scales evenly and moves is drawn directly; any other is drawn through an intermediate
// image at the map's mean scale. A map that squeezes the drawing to nothing draws nothing.
// Fails with the renderer's refusal.
Result<void> draw_document(Canvas& canvas, const RenderTree& tree, const Affine& map);

// One group alone, at its place in the drawing, mapped the same way (its ancestors keep only
// their transforms, as in rasterize_element_in_place). Errors: "Element '{}' not found in
// SVG", "Element '{}' must be a group <g>", "Element '{}' has no visible area".
Result<void> draw_element(Canvas& canvas, const RenderTree& tree, std::string_view id, const Affine& map);

// A picture at (x, y) in canvas pixels, scaled by (scale_x, scale_y), with the given opacity
// (0 to 1), blended source-over. Resampled bicubically (Catmull-Rom, widened when shrinking so
// that every source pixel counts).
void draw_image(Canvas& canvas, const RasterImage& image, double x, double y, double scale_x, double scale_y,
                float opacity);

// The picture bicubically resampled to width x height pixels (the same filter as
// draw_image); an empty image for a side of 0.
RasterImage resize_bicubic(const RasterImage& image, std::uint32_t width, std::uint32_t height);

// Decodes a PNG picture into premultiplied RGBA. The error is the decoder's text; pictures
// with a side above 8192 pixels (the largest texture the GPU is asked for) are refused
// before decoding.
Result<RasterImage> decode_png(std::string_view bytes);

// The box in canvas units holding everything the whole document paints (strokes and filter
// effects included), found by probe renders to about 1/500 of the larger of its extent and
// the document's size, and never smaller than the paint; none when it paints nothing.
std::optional<CanvasBox> measure_drawing(const RenderTree& tree);

}  // namespace quarvelin
