// The canvas operations of the message: PNG decoding, scaled drawing with bicubic
// filtering, and drawing one image over another.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "quarvelin/renderer/message_renderer.hpp"

namespace quarvelin::message_detail {

namespace {

// Catmull-Rom cubic.
float cubic(float t) {
    // The weight is 1 at 0 and 0 at 1 and at 2 or beyond, with 0.5625 at 0.5. A small negative
    // lobe, -0.0625 at 1.5, can push sums outside the byte range.
    t = std::fabs(t);
    if (t < 1.0f) return (1.5f * t - 2.5f) * t * t + 1.0f;
    if (t < 2.0f) return ((-0.5f * t + 2.5f) * t - 4.0f) * t + 2.0f;
    return 0.0f;
}

// One source pixel and its weight, already divided by the sum of all kernel weights.
struct Tap {
    int source;
    float weight;
};

// For each destination pixel of [first, last): the source pixels and weights that make it.
// The image covers [offset, offset + side) of the destination and `source_size` pixels of
// the source. Taps outside the source count as transparent, so edges fade out smoothly.
// When the image is made smaller, the kernel widens with it, so no source pixel is skipped.
std::vector<std::vector<Tap>> make_taps(int first, int last, float offset, float side, int source_size) {
    // Shrinking 512 source pixels to a side of 128 gives scale 4, so the kernel spans 4 times
    // wider (radius 8 source pixels); enlarging gives widen 1 and radius 2.
    const float scale = static_cast<float>(source_size) / side;  // source pixels per destination pixel
    const float widen = std::max(scale, 1.0f);
    const float radius = 2.0f * widen;
    std::vector<std::vector<Tap>> result(static_cast<std::size_t>(std::max(last - first, 0)));
    for (int d = first; d < last; ++d) {
        // The destination pixel's centre mapped into source coordinates, where source pixel i's
        // centre is at i + 0.5.
        const float centre = (static_cast<float>(d) + 0.5f - offset) * scale;
        const int lo = static_cast<int>(std::floor(centre - radius - 0.5f));
        const int hi = static_cast<int>(std::ceil(centre + radius));
        float total = 0.0f;
        std::vector<Tap>& taps = result[static_cast<std::size_t>(d - first)];
        for (int i = lo; i <= hi; ++i) {
            const float w = cubic((static_cast<float>(i) + 0.5f - centre) / widen);
            // The total includes taps outside the source, which are then dropped, so near an edge
            // the kept weights sum below 1.
            total += w;
            if (w != 0.0f && i >= 0 && i < source_size) taps.push_back(Tap{i, w});
        }
        // A zero total leaves the weights unnormalised rather than dividing by it.
        if (total != 0.0f) {
            for (Tap& tap : taps) tap.weight /= total;
        }
    }
    return result;
}

// Clamps to [0, limit], then rounds to the nearest integer.
std::uint8_t to_byte(float value, float limit) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, limit)));
}

}  // namespace

Result<RasterImage> decode_png(std::string_view bytes) {
    png_image image;
    // The simplified libpng API needs the struct zeroed and its version set before reading.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string message = image.message;
        png_image_free(&image);
        return fail(std::move(message));
    }
    // Asks libpng for 8-bit RGBA output whatever the file holds, so PNG_IMAGE_SIZE below is width
    // * height * 4.
    image.format = PNG_FORMAT_RGBA;
    RasterImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // Passes no background colour, a row stride of 0 (rows packed) and no colour map.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return fail(std::move(message));
    }
    // Premultiplies with rounding: 200 at alpha 128 becomes (200 * 128 + 127) / 255 = 100.
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        const unsigned alpha = out.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            out.pixels[i + c] = static_cast<std::uint8_t>((out.pixels[i + c] * alpha + 127) / 255);
    }
    return out;
}

void draw_scaled(RasterImage& canvas, const RasterImage& image, float left, float top, float side) {
    // Nothing is drawn for an empty image or a side that is not positive and finite; the negated
    // comparison also rejects NaN.
    if (image.width == 0 || image.height == 0 || !(side > 0.0f) || !std::isfinite(side)) return;
    const int canvas_w = static_cast<int>(canvas.width);
    const int canvas_h = static_cast<int>(canvas.height);
    const int source_w = static_cast<int>(image.width);
    const int source_h = static_cast<int>(image.height);
    // Destination pixels that any tap can reach.
    const float reach_x = 2.0f * std::max(1.0f, side / static_cast<float>(source_w)) + 1.0f;
    const float reach_y = 2.0f * std::max(1.0f, side / static_cast<float>(source_h)) + 1.0f;
    // The range is clamped to the canvas, so only pixels on it get taps.
    const int x0 = std::clamp(static_cast<int>(std::floor(left - reach_x)), 0, canvas_w);
    const int x1 = std::clamp(static_cast<int>(std::ceil(left + side + reach_x)), 0, canvas_w);
    const int y0 = std::clamp(static_cast<int>(std::floor(top - reach_y)), 0, canvas_h);
    const int y1 = std::clamp(static_cast<int>(std::ceil(top + side + reach_y)), 0, canvas_h);
    if (x0 >= x1 || y0 >= y1) return;

    const auto columns = make_taps(x0, x1, left, side, source_w);
    const auto rows = make_taps(y0, y1, top, side, source_h);
    const std::size_t out_w = static_cast<std::size_t>(x1 - x0);

    // Horizontal pass: every source row at the destination columns.
    std::vector<float> across(static_cast<std::size_t>(source_h) * out_w * 4, 0.0f);
    for (int sy = 0; sy < source_h; ++sy) {
        const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(sy) * image.width * 4];
        float* out = &across[static_cast<std::size_t>(sy) * out_w * 4];
        for (std::size_t dx = 0; dx < out_w; ++dx) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& tap : columns[dx]) {
                const std::uint8_t* p = in + static_cast<std::size_t>(tap.source) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += tap.weight * static_cast<float>(p[c]);
            }
            std::copy_n(sum, 4, out + dx * 4);
        }
    }
    // Vertical pass, then source-over onto the canvas.
    for (int y = y0; y < y1; ++y) {
        const auto& taps = rows[static_cast<std::size_t>(y - y0)];
        // A row that no tap reaches leaves the canvas unchanged.
        if (taps.empty()) continue;
        for (std::size_t dx = 0; dx < out_w; ++dx) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& tap : taps) {
                const float* p = &across[(static_cast<std::size_t>(tap.source) * out_w + dx) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += tap.weight * p[c];
            }
            // Negative lobes can push the sum below 0 or above 255, hence the clamp.
            const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
            if (alpha <= 0.0f) continue;
            std::uint8_t* dst = &canvas.pixels[(static_cast<std::size_t>(y) * canvas.width + x0 + dx) * 4];
            const float keep = 1.0f - alpha / 255.0f;
            for (int c = 0; c < 3; ++c) {
                // Colours are clamped to alpha so the result stays premultiplied, then blended as
                // dst = src + dst * (1 - alpha / 255).
                const float source = std::clamp(sum[c], 0.0f, alpha);
                dst[c] = to_byte(source + static_cast<float>(dst[c]) * keep, 255.0f);
            }
            dst[3] = to_byte(alpha + static_cast<float>(dst[3]) * keep, 255.0f);
        }
    }
}

void draw_over(RasterImage& canvas, const RasterImage& layer) {
    // A layer of another size is ignored.
    if (layer.width != canvas.width || layer.height != canvas.height) return;
    for (std::size_t i = 0; i + 3 < canvas.pixels.size(); i += 4) {
        const unsigned alpha = layer.pixels[i + 3];
        if (alpha == 0) continue;
        for (std::size_t c = 0; c < 4; ++c) {
            const unsigned below = canvas.pixels[i + c];
            canvas.pixels[i + c] =
                static_cast<std::uint8_t>(std::min(255u, layer.pixels[i + c] + (below * (255 - alpha) + 127) / 255));
        }
    }
}

}  // namespace quarvelin::message_detail
