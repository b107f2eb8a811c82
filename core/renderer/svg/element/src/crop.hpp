// Cutting a drawn part down to its painted box, as the hand and sprite renderers keep it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "quarvelin/renderer/gpu/pipelines.hpp"

namespace quarvelin::element_detail {

// The pixels of `box` of the image; the box lies within it.
inline RasterImage cropped(const RasterImage& image, const TexelBox& box) {
    RasterImage part;
    part.width = box.width();
    part.height = box.height();
    part.pixels.resize(std::size_t{4} * part.width * part.height);
    for (std::uint32_t y = 0; y < part.height; ++y) {
        const std::uint8_t* from = image.pixels.data() + 4 * (std::size_t{box.top + y} * image.width + box.left);
        std::copy(from, from + 4 * std::size_t{part.width}, part.pixels.data() + 4 * std::size_t{y} * part.width);
    }
    return part;
}

}  // namespace quarvelin::element_detail
