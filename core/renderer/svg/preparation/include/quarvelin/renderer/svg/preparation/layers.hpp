// The still layers of a face as pixels, and the sizes they are drawn at: the box the face
// may fill in a window and the preview size of the first, quick picture.
//
// Pure functions; rasterize_layers may run on any thread (the SVG renderer's font database
// is process-wide and shared).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quarvelin/support/raster_image.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/layers.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

// One image per layer text, in layer order; absent where the layer text is absent.
using LayerImages = std::vector<std::optional<RasterImage>>;

// The box the face may fill: each side of the window times `scale` (32-bit floats), rounded
// with halves away from zero, saturated to 32 bits (NaN and negatives give 0), then at least 1.
PixelSize face_box_size(std::uint32_t window_width, std::uint32_t window_height, float scale);

// A third of the box each way, in whole pixels, at least 1.
PixelSize preview_size(PixelSize box);

// Every present layer text rasterised fitted into width x height. Fails, with the
// rasteriser's own text, at the first present layer that gives no image: a layer list is
// either complete or not made at all.
Result<LayerImages> rasterize_layers(const LayerList& layer_texts, std::uint32_t width, std::uint32_t height);

}  // namespace quarvelin
