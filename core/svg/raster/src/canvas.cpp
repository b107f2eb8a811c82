/*
 * Draws render trees and pictures onto the cairo image surface held by Canvas::Impl, and decodes,
 * resizes and measures pictures. draw_document and draw_element lock the tree's mutex and go
 * through draw_mapped, which renders straight onto the canvas when the map only scales evenly and
 * moves, and otherwise renders into an intermediate image that is then painted under the rest of
 * the map. draw_image and resize_bicubic share one separable Catmull-Rom resampler: axis_taps
 * gives each output pixel its source weights on one axis, covered picks the output pixels a placed
 * picture reaches, and resample runs a horizontal pass and then a vertical one. measure_drawing
 * renders probes of about 1024 pixels to find where paint lies, even outside the canvas.
 */
#include "quarvelin/svg/canvas.hpp"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "quarvelin/support/numbers.hpp"
#include "render_tree_impl.hpp"
#include "rsvg_document.hpp"

namespace quarvelin {

// Owns the surface that every drawing call on the canvas writes to; draw_mapped and draw_image
// reach it through canvas.impl().
class Canvas::Impl {
public:
    explicit Impl(rsvg::Surface surface) : surface(std::move(surface)) {}
    rsvg::Surface surface;
};

namespace {

// ---- Bicubic resampling --------------------------------------------------------------------

// The Catmull-Rom cubic (Keys, a = -0.5).
double cubic(double x) {
    // With a = -0.5 the kernel is 1 at 0, 0 at every other integer and 0 from 2 on, so nonzero
    // weights fall only within 2 pixels of the centre.
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

// The source pixels one output pixel takes and their weights (summing to 1).
struct Taps {
    // Index of the source pixel the first weight belongs to; the k-th weight is for pixel first +
    // k.
    std::size_t first = 0;
    // Empty when the output pixel's kernel misses the source altogether; such a pixel then gets
    // nothing from the source.
    std::vector<double> weights;
};

// Output pixels `out_first` .. `out_first + out_count - 1` along one axis, for a source of
// `size` pixels placed at `offset` and scaled by `scale`. Shrinking widens the kernel so that
// every source pixel counts.
std::vector<Taps> axis_taps(std::uint32_t size, double offset, double scale, std::int64_t out_first,
                            std::size_t out_count) {
    // Shrinking by a scale s < 1 stretches the kernel by 1/s, so each output pixel averages about
    // 4/s source pixels; enlarging keeps the plain kernel.
    const double widen = std::max(1.0, 1.0 / scale);
    const double support = 2.0 * widen;
    std::vector<Taps> taps(out_count);
    for (std::size_t i = 0; i < out_count; ++i) {
        // The centre of output pixel out_first + i, mapped back into source pixel units, where
        // source pixel s has its centre at s + 0.5. Example: with offset 0 and scale 0.5, output
        // pixel 0 has its centre at 1.0 in the source.
        const double centre = (static_cast<double>(out_first) + static_cast<double>(i) + 0.5 - offset) / scale;
        // The tap range is clamped to the source. With scale 0.5 (support 4) and centre 1.0, lo =
        // max(0, floor(-3.5)) = 0 and hi = min(size - 1, ceil(4.5)) = 5 for a large enough source;
        // when the centre lies far outside, lo passes hi and no weights are taken.
        const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support - 0.5)));
        const auto hi = static_cast<std::int64_t>(std::min<double>(size - 1, std::ceil(centre + support - 0.5)));
        Taps& tap = taps[i];
        tap.first = static_cast<std::size_t>(lo);
        double sum = 0.0;
        for (std::int64_t s = lo; s <= hi; ++s) {
            const double w = cubic((static_cast<double>(s) + 0.5 - centre) / widen);
            tap.weights.push_back(w);
            sum += w;
        }
        // Normalising makes the weights sum to 1 even where the source edge cuts the kernel off; a
        // zero sum, as with no taps, is left alone so that nothing is divided by zero.
        if (sum != 0.0) {
            for (double& w : tap.weights) w /= sum;
        }
    }
    return taps;
}

// The output pixels whose centres lie inside the placed picture, clipped to [0, limit).
struct Span {
    std::int64_t first = 0;
    std::size_t count = 0;
};

// An output pixel p is covered when its centre p + 0.5 lies in [offset, offset + extent). Example:
// offset 2.3 and extent 3 give lo = ceil(1.8) = 2 and hi = ceil(4.8) = 5, so pixels 2, 3 and 4.
// Both ends are clamped to [0, limit], and an empty or NaN range gives count 0.
Span covered(double offset, double extent, std::uint32_t limit) {
    const double lo = std::ceil(offset - 0.5);
    const double hi = std::ceil(offset + extent - 0.5);  // one past
    const double first = std::clamp(lo, 0.0, static_cast<double>(limit));
    const double last = std::clamp(hi, 0.0, static_cast<double>(limit));
    if (!(last > first)) return {};
    return Span{static_cast<std::int64_t>(first), static_cast<std::size_t>(last - first)};
}

// Resamples the picture onto the output pixels of the two spans and hands each finished
// premultiplied RGBA pixel to `put(x, y, rgba)`.
template <class Put>
void resample(const RasterImage& image, double x, double y, double scale_x, double scale_y, Span across, Span down,
              Put put) {
    // There is nothing to do for an empty picture or when no output pixel is covered.
    if (across.count == 0 || down.count == 0 || image.width == 0 || image.height == 0) return;
    const std::vector<Taps> columns = axis_taps(image.width, x, scale_x, across.first, across.count);
    const std::vector<Taps> rows = axis_taps(image.height, y, scale_y, down.first, down.count);

    // Horizontal pass over the source rows that some output row takes.
    std::size_t row_lo = image.height;
    // Only the source rows that some output row reads are filtered horizontally: row_lo..row_hi is
    // the union of the rows' tap ranges, with empty taps skipped.
    std::size_t row_hi = 0;
    for (const Taps& row : rows) {
        if (row.weights.empty()) continue;
        row_lo = std::min(row_lo, row.first);
        row_hi = std::max(row_hi, row.first + row.weights.size());
    }
    // No output row reads any source row, so put is never called and the target keeps its pixels.
    if (row_lo >= row_hi) return;
    // The intermediate rows keep unclamped float sums, so the vertical pass works on values that
    // are not yet rounded. Row r of this buffer is source row row_lo + r, with one RGBA quadruple
    // per covered output column.
    std::vector<float> across_pass((row_hi - row_lo) * across.count * 4, 0.0f);
    for (std::size_t sy = row_lo; sy < row_hi; ++sy) {
        const std::uint8_t* source = image.pixels.data() + sy * image.width * 4;
        float* out = across_pass.data() + (sy - row_lo) * across.count * 4;
        for (std::size_t ox = 0; ox < across.count; ++ox) {
            const Taps& tap = columns[ox];
            double sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const std::uint8_t* p = source + (tap.first + k) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * p[c];
            }
            for (int c = 0; c < 4; ++c) out[ox * 4 + c] = static_cast<float>(sum[c]);
        }
    }
    // Vertical pass.
    for (std::size_t oy = 0; oy < down.count; ++oy) {
        // Buffer offsets subtract row_lo, which is no larger than the first row of any non-empty
        // tap; an empty tap leaves every sum at 0 and so gives a transparent pixel.
        const Taps& tap = rows[oy];
        for (std::size_t ox = 0; ox < across.count; ++ox) {
            double sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const float* p = across_pass.data() + ((tap.first + k - row_lo) * across.count + ox) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * p[c];
            }
            std::uint8_t rgba[4];
            // Alpha is rounded and clamped first because it sets the upper bound for the colour
            // channels.
            const double alpha = std::clamp(std::round(sum[3]), 0.0, 255.0);
            rgba[3] = static_cast<std::uint8_t>(alpha);
            // Premultiplied: no channel above the alpha (the cubic overshoots at edges).
            for (int c = 0; c < 3; ++c) rgba[c] = static_cast<std::uint8_t>(std::clamp(std::round(sum[c]), 0.0, alpha));
            // Coordinates are output pixels and lie inside the spans handed in.
            put(across.first + static_cast<std::int64_t>(ox), down.first + static_cast<std::int64_t>(oy), rgba);
        }
    }
}

// ---- Drawing documents -----------------------------------------------------------------------

bool is_even_scale_and_move(const Affine& map) {
    // Accepts only maps with no rotation or shear, an equal positive scale on x and y, and finite
    // terms; such maps can go to the renderer as a Placement.
    return map.xy == 0.0 && map.yx == 0.0 && map.xx == map.yy && map.xx > 0.0 && std::isfinite(map.xx) &&
           std::isfinite(map.x0) && std::isfinite(map.y0);
}

// Draws with `render(surface, placement)` onto the canvas under the map: directly when the
// map only scales evenly and moves, else through an image at the map's mean scale.
template <class Render>
Result<void> draw_mapped(Canvas& canvas, CanvasSize size, const Affine& map, Render render) {
    rsvg::Surface& target = canvas.impl().surface;
    if (is_even_scale_and_move(map)) {
        // A Placement names the canvas point drawn at pixel (0, 0). Since pixel = xx * canvas +
        // x0, canvas point -x0 / xx lands there; for example, xx = 2 and x0 = 10 put canvas point
        // -5 at the left edge.
        render(target, rsvg::Placement{map.xx, -map.x0 / map.xx, -map.y0 / map.xx});
        return {};
    }
    // The mean scale sqrt(|det|) keeps the intermediate image's pixel count near what the map
    // gives. A map scaling x by 2 and y by 8 renders at 4 and is then painted at 0.5 across and 2
    // down.
    const double scale = std::sqrt(std::fabs(map.xx * map.yy - map.xy * map.yx));
    // A degenerate or non-finite map draws nothing and still succeeds.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(map.x0) || !std::isfinite(map.y0)) return {};
    const auto width = saturate_cast<std::uint32_t>(std::ceil(size.width * scale));
    const auto height = saturate_cast<std::uint32_t>(std::ceil(size.height * scale));
    // The whole document is rendered into its own image of at least 1 x 1 pixels, with canvas
    // point (0, 0) at its top-left.
    auto image = rsvg::Surface::create(std::max(width, 1u), std::max(height, 1u));
    if (!image) return fail(fmt::format("Cannot draw the document under this map: {}", image.error()));
    render(*image, rsvg::Placement{scale, 0.0, 0.0});

    cairo_t* cr = cairo_create(target.get());
    cairo_matrix_t matrix;
    // The rest of the map takes the image onto the canvas: its linear part is divided by the scale
    // already applied and its move is kept unchanged. cairo's argument order xx, yx, xy, yy, x0,
    // y0 matches Affine's fields.
    cairo_matrix_init(&matrix, map.xx / scale, map.yx / scale, map.xy / scale, map.yy / scale, map.x0, map.y0);
    cairo_transform(cr, &matrix);
    cairo_set_source_surface(cr, image->get(), 0.0, 0.0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushed so that later direct access to the pixel data, as in draw_image, sees this paint.
    cairo_surface_flush(target.get());
    return {};
}

// Native-endian 0xAARRGGBB words of cairo's ARGB32.
std::uint32_t pack_argb(const std::uint8_t rgba[4]) {
    // The word's bytes from high to low are alpha, red, green and blue; draw_image unpacks the
    // pixels already on the canvas from the same layout.
    return (std::uint32_t{rgba[3]} << 24) | (std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2];
}

// Reads an unsigned big-endian 32-bit number from the four bytes at `at`; the caller makes sure
// that at + 4 <= size.
std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(bytes[at + 3])};
}

// Cursor for the PNG stream callback: the bytes not yet read start at `at`.
struct PngReader {
    std::string_view bytes;
    std::size_t at = 0;
};

cairo_status_t read_png_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // A request for more bytes than remain fails the whole decode instead of reading past the end.
    // `at` never exceeds the size, so the subtraction cannot wrap.
    if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Composes so that inner applies first, mapping p to this(inner(p)). Example: when this scales by
// 2 and inner moves by (3, 0), the result has xx = 2 and x0 = 6.
Affine Affine::after(const Affine& inner) const {
    return Affine{xx * inner.xx + xy * inner.yx,      yx * inner.xx + yy * inner.yx,
                  xx * inner.xy + xy * inner.yy,      yx * inner.xy + yy * inner.yy,
                  xx * inner.x0 + xy * inner.y0 + x0, yx * inner.x0 + yy * inner.y0 + y0};
}

Canvas::Canvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

// Passes on the surface's own error together with the size; unlike the rasterizers' surfaces, no
// 1-pixel minimum is applied here.
Result<Canvas> Canvas::create(std::uint32_t width, std::uint32_t height) {
    auto surface = rsvg::Surface::create(width, height);
    if (!surface)
        return fail(fmt::format("Cannot make a canvas of {} x {} pixels: {}", width, height, surface.error()));
    return Canvas(std::make_unique<Impl>(std::move(surface).value()));
}

std::uint32_t Canvas::width() const { return impl_->surface.width(); }
std::uint32_t Canvas::height() const { return impl_->surface.height(); }
RasterImage Canvas::to_image() const { return impl_->surface.to_raster_image(); }

// The tree's mutex serialises every use of its renderer documents. `drawn` is combined after the
// render call, so the render always runs.
Result<void> draw_document(Canvas& canvas, const RenderTree& tree, const Affine& map) {
    const RenderTree::Impl& impl = tree.impl();
    std::lock_guard lock(impl.mutex());
    bool drawn = true;
    auto result = draw_mapped(canvas, impl.size(), map, [&](rsvg::Surface& surface, const rsvg::Placement& placement) {
        drawn = impl.base().render_document(surface, placement) && drawn;
    });
    QV_TRY(result);
    // QV_TRY has already passed on any error from draw_mapped; a render the renderer declined is
    // reported only here.
    if (!drawn) return fail(std::string("the SVG renderer refused to draw the document"));
    return {};
}

// The checks run in the same order and with the same messages as in rasterize_element_in_place and
// rasterize_element_cropped: no element, not a group, no layer box, no isolated document, then a
// failed render. The last three all report no visible area.
Result<void> draw_element(Canvas& canvas, const RenderTree& tree, std::string_view id, const Affine& map) {
    const RenderTree::Impl& impl = tree.impl();
    std::lock_guard lock(impl.mutex());
    const auto element = impl.find_rendered_element(id);
    if (!element) return fail(fmt::format("Element '{}' not found in SVG", id));
    if (!impl.is_group(*element)) return fail(fmt::format("Element '{}' must be a group <g>", id));
    const std::string no_area = fmt::format("Element '{}' has no visible area", id);
    if (!impl.layer_box(*element)) return fail(no_area);
    const rsvg::Document* document = impl.isolated_document(*element);
    if (document == nullptr) return fail(no_area);
    // The group is named to the renderer by renderer_id, not by the id passed in.
    const std::string renderer_id = impl.renderer_id(*element);
    bool drawn = true;
    auto result = draw_mapped(canvas, impl.size(), map, [&](rsvg::Surface& surface, const rsvg::Placement& placement) {
        drawn = document->render_element(renderer_id, surface, placement) && drawn;
    });
    QV_TRY(result);
    if (!drawn) return fail(no_area);
    return {};
}

void draw_image(Canvas& canvas, const RasterImage& image, double x, double y, double scale_x, double scale_y,
                float opacity) {
    // A non-positive or non-finite scale or position draws nothing.
    if (!(scale_x > 0.0) || !(scale_y > 0.0) || !std::isfinite(scale_x) || !std::isfinite(scale_y)) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // Opacity is clamped to [0, 1], and 0 or NaN draws nothing.
    const double keep = std::clamp(static_cast<double>(opacity), 0.0, 1.0);
    if (!(keep > 0.0)) return;
    rsvg::Surface& surface = canvas.impl().surface;
    // The surface is flushed before its bytes are written directly and marked dirty afterwards, so
    // cairo's own drawing and these writes see each other.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    // Only canvas pixels whose centres fall inside the scaled picture are written; the rest of the
    // canvas keeps its pixels.
    const Span across = covered(x, image.width * scale_x, surface.width());
    const Span down = covered(y, image.height * scale_y, surface.height());
    resample(
        image, x, y, scale_x, scale_y, across, down, [&](std::int64_t px, std::int64_t py, const std::uint8_t rgba[4]) {
            auto* word = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(py) * stride) + px;
            const std::uint32_t under = *word;
            // Source-over on premultiplied values: each channel becomes source * opacity + under *
            // (1 - source alpha * opacity). Example: an opaque source at opacity 0.5 gives half of
            // each.
            const double source_alpha = rgba[3] * keep / 255.0;
            std::uint8_t blended[4];
            // Unpacks the native-endian ARGB word into the same RGBA order that rgba uses.
            const std::uint8_t under_rgba[4] = {static_cast<std::uint8_t>(under >> 16),
                                                static_cast<std::uint8_t>(under >> 8), static_cast<std::uint8_t>(under),
                                                static_cast<std::uint8_t>(under >> 24)};
            for (int c = 0; c < 4; ++c) {
                const double value = rgba[c] * keep + under_rgba[c] * (1.0 - source_alpha);
                blended[c] = static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
            }
            *word = pack_argb(blended);
        });
    cairo_surface_mark_dirty(surface.get());
}

RasterImage resize_bicubic(const RasterImage& image, std::uint32_t width, std::uint32_t height) {
    RasterImage out;
    // Either size at 0 gives an empty image. Otherwise every output pixel is written, and the
    // source is stretched over the whole output with separate x and y scales.
    if (width == 0 || height == 0 || image.width == 0 || image.height == 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t{width} * height * 4, 0);
    // Example: going from 100 pixels wide to 50 gives scale_x 0.5, so each output column weighs
    // the source columns within 4 pixels of its centre.
    const double scale_x = static_cast<double>(width) / image.width;
    const double scale_y = static_cast<double>(height) / image.height;
    resample(image, 0.0, 0.0, scale_x, scale_y, Span{0, width}, Span{0, height},
             [&](std::int64_t px, std::int64_t py, const std::uint8_t rgba[4]) {
                 std::memcpy(out.pixels.data() + (static_cast<std::size_t>(py) * width + px) * 4, rgba, 4);
             });
    return out;
}

// Reads a PNG through cairo into RGBA that keeps cairo's premultiplied values. The signature and
// the IHDR chunk's declared size are checked first, so pictures above 8192 on a side are refused
// before cairo allocates them.
Result<RasterImage> decode_png(std::string_view bytes) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    constexpr std::uint32_t max_side = 8192;
    // The first 24 bytes reach the end of IHDR's width and height: the 8-byte signature, a 4-byte
    // chunk length, the chunk type at 12, and the two 32-bit sides at 16 and 20.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0 || bytes.substr(12, 4) != "IHDR") {
        return fail(std::string("the data is not a PNG picture"));
    }
    const std::uint32_t declared_width = read_be32(bytes, 16);
    const std::uint32_t declared_height = read_be32(bytes, 20);
    if (declared_width > max_side || declared_height > max_side) {
        return fail(fmt::format("the PNG picture of {} x {} pixels is larger than {} x {}", declared_width,
                                declared_height, max_side, max_side));
    }

    PngReader reader{bytes, 0};
    // The stream reads only from `bytes` through reader; a truncated picture fails with cairo's
    // message for its status.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&read_png_bytes, &reader);
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return fail(std::string(cairo_status_to_string(status)));
    }
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
    const auto height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    const unsigned char* data = cairo_image_surface_get_data(surface);

    RasterImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t{width} * height * 4);
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = data + y * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            // An A8 pixel becomes four channels equal to its alpha, which is premultiplied white.
            if (format == CAIRO_FORMAT_A8) {
                const std::uint8_t alpha = row[x];
                *out++ = alpha;
                *out++ = alpha;
                *out++ = alpha;
                *out++ = alpha;
                continue;
            }
            // RGB24 words carry no alpha, so alpha is set to 255; ARGB32 keeps its top byte as
            // alpha.
            std::uint32_t pixel;
            std::memcpy(&pixel, row + std::size_t{x} * 4, 4);
            *out++ = static_cast<std::uint8_t>(pixel >> 16);
            *out++ = static_cast<std::uint8_t>(pixel >> 8);
            *out++ = static_cast<std::uint8_t>(pixel);
            *out++ = format == CAIRO_FORMAT_ARGB32 ? static_cast<std::uint8_t>(pixel >> 24) : 0xff;
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

// Finds the canvas box of everything the whole document paints, beyond the canvas too, or none
// when it paints nothing or a probe cannot be made. Each of at most 4 rounds grows the region by
// half its larger side on every side and renders it at 1024 pixels for that side. A round stops
// the search once paint stays clear of the region's border; after the fourth round the last box is
// returned as it is.
std::optional<CanvasBox> measure_drawing(const RenderTree& tree) {
    const RenderTree::Impl& impl = tree.impl();
    std::lock_guard lock(impl.mutex());
    constexpr double probe_pixels = 1024.0;
    constexpr int probe_rounds = 4;
    const CanvasSize size = impl.size();
    double left = 0.0;
    double top = 0.0;
    double right = size.width;
    double bottom = size.height;
    for (int round = 0; round < probe_rounds; ++round) {
        // Look half the extent further out on every side; widen while paint reaches the border.
        const double margin = std::max({right - left, bottom - top, 1.0}) * 0.5;
        const double region_left = left - margin;
        const double region_top = top - margin;
        const double region_width = right - left + 2.0 * margin;
        const double region_height = bottom - top + 2.0 * margin;
        // Example: a 100 x 50 canvas gives margin 50, a region at (-50, -50) of 200 x 150, and
        // scale 5.12, so the probe is 1024 x 768.
        const double scale = probe_pixels / std::max(region_width, region_height);
        if (!std::isfinite(scale) || !(scale > 0.0)) return std::nullopt;
        auto surface =
            rsvg::Surface::create(std::max(1u, saturate_cast<std::uint32_t>(std::ceil(region_width * scale))),
                                  std::max(1u, saturate_cast<std::uint32_t>(std::ceil(region_height * scale))));
        if (!surface) return std::nullopt;
        // The Placement puts canvas point (region_left, region_top) at the probe's top-left pixel.
        if (!impl.base().render_document(*surface, rsvg::Placement{scale, region_left, region_top}))
            return std::nullopt;
        const auto painted = surface->painted_box();
        if (!painted) return std::nullopt;
        // One probe pixel more on every side: paint may begin anywhere inside a pixel.
        left = region_left + (painted->left - 1.0) / scale;
        top = region_top + (painted->top - 1.0) / scale;
        right = region_left + (painted->right + 1.0) / scale;
        bottom = region_top + (painted->bottom + 1.0) / scale;
        // Paint that touches the probe's edge may go on beyond it, so the next round looks further
        // out around the new box.
        const bool at_border = painted->left == 0 || painted->top == 0 || painted->right == surface->width() ||
                               painted->bottom == surface->height();
        if (!at_border) break;
    }
    return CanvasBox{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                     static_cast<float>(bottom)};
}

}  // namespace quarvelin
