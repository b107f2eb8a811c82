/*
 * Wraps librsvg and cairo for the render tree. Document loads SVG text into a handle at 96 dots
 * per inch and takes its canvas size from the intrinsic pixel size, or else from the viewBox. It
 * answers lookups, geometry and renders of one element through a "#id" selector. Surface owns a
 * cairo ARGB32 image that renders draw into through render_placed. painted_box and to_raster_image
 * read that image back after flushing it. Each class frees its handle in its destructor, and a
 * move leaves the source either empty or holding the target's old handle.
 */
#include "rsvg_document.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace quarvelin::rsvg {

namespace {

constexpr double dots_per_inch = 96.0;

// Takes ownership of the error and frees it after copying its message. Gives the fallback when
// there is no error or the error has no message.
std::string take_message(GError* error, std::string_view fallback) {
    if (error == nullptr) return std::string(fallback);
    std::string message = error->message != nullptr ? error->message : std::string(fallback);
    g_error_free(error);
    return message;
}

// An id that itself holds a "#" cannot be reached through this selector.
std::string selector(std::string_view id) {
    std::string text = "#";
    text.append(id);
    return text;
}

// The viewport that maps the document onto its own canvas units.
RsvgRectangle whole_canvas(CanvasSize size) { return RsvgRectangle{0.0, 0.0, size.width, size.height}; }

// Draws with `draw(handle, cr, viewport, error)` onto the surface as placed; false when
// the renderer refuses.
template <class Draw>
bool render_placed(RsvgHandle* handle, CanvasSize size, Surface& surface, const Placement& placement, Draw draw) {
    // The viewport is the whole canvas in its own units, so at scale 1 with origin 0 one canvas
    // unit is one surface pixel.
    const RsvgRectangle viewport = whole_canvas(size);
    cairo_t* cr = cairo_create(surface.get());
    // Scaling is set before translating, so a canvas point p lands at (p - origin) * scale. For
    // example, with scale 2 and origin_x 10, x = 15 lands at pixel 10.
    cairo_scale(cr, placement.scale, placement.scale);
    cairo_translate(cr, -placement.origin_x, -placement.origin_y);
    GError* error = nullptr;
    const bool drawn = draw(handle, cr, &viewport, &error);
    // The error's text is dropped; callers only learn whether drawing succeeded.
    if (error != nullptr) g_error_free(error);
    cairo_destroy(cr);
    // Flushing makes the drawing visible to the direct reads of the image data in painted_box and
    // to_raster_image.
    cairo_surface_flush(surface.get());
    return drawn;
}

}  // namespace

Surface::Surface(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height)
    : surface_(surface), width_(width), height_(height) {}

Result<Surface> Surface::create(std::uint32_t width, std::uint32_t height) {
    // Zero sizes are refused here too. Sizes saturated upward by callers fail this check, and the
    // failure ends a probe.
    constexpr std::uint32_t cairo_limit = 32767;
    if (width == 0 || height == 0 || width > cairo_limit || height > cairo_limit) {
        return fail(std::string("the image size is outside what the renderer can draw"));
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // cairo reports failure through the status of the surface it returns, so the message is read
    // before that surface is destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::string message = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return fail(std::move(message));
    }
    return Surface(surface, width, height);
}

Surface::Surface(Surface&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), width_(other.width_), height_(other.height_) {}

// After the swap, `other` holds this object's old surface and frees it in its own destructor.
Surface& Surface::operator=(Surface&& other) noexcept {
    std::swap(surface_, other.surface_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    return *this;
}

Surface::~Surface() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

std::optional<PixelBox> Surface::painted_box() const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    // Only the alpha byte of each pixel is read. Rows start at y * stride because cairo may pad
    // rows beyond width * 4 bytes.
    return alpha_box(width_, height_, 1, [&](std::uint32_t x, std::uint32_t y) {
        // Native-endian 0xAARRGGBB words.
        std::uint32_t pixel;
        std::memcpy(&pixel, data + y * stride + std::size_t{x} * 4, 4);
        return static_cast<std::uint8_t>(pixel >> 24);
    });
}

RasterImage Surface::to_raster_image() const {
    cairo_surface_flush(surface_);
    RasterImage image;
    image.width = width_;
    image.height = height_;
    // The output is tightly packed RGBA, 4 bytes per pixel, while the source rows are
    // stride-padded. Colour values stay premultiplied by alpha, as cairo stores them.
    image.pixels.resize(std::size_t{width_} * height_ * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t y = 0; y < height_; ++y) {
        const unsigned char* row = data + y * stride;
        for (std::uint32_t x = 0; x < width_; ++x) {
            // Native-endian 0xAARRGGBB words.
            std::uint32_t pixel;
            std::memcpy(&pixel, row + std::size_t{x} * 4, 4);
            *out++ = static_cast<std::uint8_t>(pixel >> 16);
            *out++ = static_cast<std::uint8_t>(pixel >> 8);
            *out++ = static_cast<std::uint8_t>(pixel);
            *out++ = static_cast<std::uint8_t>(pixel >> 24);
        }
    }
    return image;
}

Document::Document(RsvgHandle* handle, CanvasSize size) : handle_(handle), size_(size) {}

Document::Document(Document&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), size_(other.size_) {}

Document& Document::operator=(Document&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(size_, other.size_);
    return *this;
}

Document::~Document() {
    if (handle_ != nullptr) g_object_unref(handle_);
}

Result<Document> Document::load(std::string_view text) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    if (handle == nullptr) return fail(take_message(error, "the SVG renderer cannot read the text"));
    // The dots-per-inch value sets how physical units such as mm or in turn into pixels.
    rsvg_handle_set_dpi(handle, dots_per_inch);

    double width = 0.0;
    double height = 0.0;
    // The intrinsic pixel size is unavailable for sizes such as percentages or a missing width or
    // height, so the viewBox size is used instead. Without a viewBox, width and height stay 0 and
    // loading fails below.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
        gboolean has_width = FALSE;
        gboolean has_height = FALSE;
        gboolean has_view_box = FALSE;
        RsvgLength length_w{};
        RsvgLength length_h{};
        RsvgRectangle view_box{};
        rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &length_w, &has_height, &length_h, &has_view_box,
                                             &view_box);
        if (has_view_box) {
            width = view_box.width;
            height = view_box.height;
        }
    }
    // The float cast can overflow to infinity, so finiteness is checked after the cast. NaN fails
    // the !(w > 0) test.
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) {
        // No Document owns the handle yet, so it is released here before failing.
        g_object_unref(handle);
        return fail(
            std::string("the SVG document has no size: its root element needs a width and a height or a "
                        "viewBox"));
    }
    return Document(handle, CanvasSize{w, h});
}

bool Document::has_element(std::string_view id) const { return rsvg_handle_has_sub(handle_, selector(id).c_str()); }

std::optional<Geometry> Document::geometry(std::string_view id) const {
    // With the whole canvas as viewport, both rectangles come back in canvas units. Ink covers
    // what is painted, including strokes; logical covers the geometry alone.
    const RsvgRectangle viewport = whole_canvas(size_);
    RsvgRectangle ink{};
    RsvgRectangle logical{};
    GError* error = nullptr;
    if (!rsvg_handle_get_geometry_for_layer(handle_, selector(id).c_str(), &viewport, &ink, &logical, &error)) {
        if (error != nullptr) g_error_free(error);
        return std::nullopt;
    }
    return Geometry{Rect{ink.x, ink.y, ink.width, ink.height},
                    Rect{logical.x, logical.y, logical.width, logical.height}};
}

bool Document::render_document(Surface& surface, const Placement& placement) const {
    return render_placed(handle_, size_, surface, placement, &rsvg_handle_render_document);
}

bool Document::render_element(std::string_view id, Surface& surface, const Placement& placement) const {
    // The selector is kept in this frame so that the pointer the lambda passes stays valid through
    // the draw.
    const std::string layer = selector(id);
    return render_placed(handle_, size_, surface, placement,
                         [&](RsvgHandle* handle, cairo_t* cr, const RsvgRectangle* viewport, GError** error) {
                             return rsvg_handle_render_layer(handle, cr, layer.c_str(), viewport, error);
                         });
}

}  // namespace quarvelin::rsvg
