/*
 * Computes the face box size from a window size and a scale, a third-size preview size from that
 * box, and rasterizes a list of optional SVG layer texts at one size. An absent layer keeps its
 * slot as an empty entry, and the first layer that fails fails the whole list.
 */
#include "quarvelin/renderer/svg/preparation/layers.hpp"

#include <algorithm>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/numbers.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kTarget = "quarvelin_core::renderer::svg::layers";

// Rounds window_side times scale half away from zero, saturates it into uint32 and keeps it at
// least 1. For example, 800 at 1.25 gives 1000, and 1 at 0.3 rounds to 0 and is raised to 1.
std::uint32_t box_side(std::uint32_t window_side, float scale) {
    const float product = static_cast<float>(window_side) * scale;
    return std::max<std::uint32_t>(1, saturate_cast<std::uint32_t>(round_half_away(product)));
}

}  // namespace

PixelSize face_box_size(std::uint32_t window_width, std::uint32_t window_height, float scale) {
    return {box_side(window_width, scale), box_side(window_height, scale)};
}

PixelSize preview_size(PixelSize box) {
    // Integer division, so a box 1000 wide gives 333, and a box 2 wide gives 0, which is raised to
    // 1.
    return {std::max<std::uint32_t>(1, box.width / 3), std::max<std::uint32_t>(1, box.height / 3)};
}

Result<LayerImages> rasterize_layers(const LayerList& layer_texts, std::uint32_t width, std::uint32_t height) {
    LayerImages images;
    images.reserve(layer_texts.size());
    for (std::size_t index = 0; index < layer_texts.size(); ++index) {
        const std::optional<std::string>& text = layer_texts[index];
        if (!text) {
            // The empty entry keeps each image at the same index as its layer text.
            images.emplace_back();
            continue;
        }
        Result<RasterImage> image = rasterize_svg(*text, width, height);
        if (!image) {
            QV_DEBUG(kTarget, "Layer {} gives no image at {}x{}: {}", index, width, height, image.error());
            // Images already drawn are discarded with the local list.
            return fail(std::move(image).error());
        }
        images.emplace_back(std::move(*image));
    }
    return images;
}

}  // namespace quarvelin
