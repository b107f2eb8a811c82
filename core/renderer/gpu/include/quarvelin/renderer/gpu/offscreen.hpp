// Drawing without a window: an offscreen colour target and the copy of a texture back to the
// CPU (rows aligned to 256 bytes on the GPU, tightly packed in the result).
#pragma once

#include <cstdint>
#include <string_view>

#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/support/raster_image.hpp"

namespace quarvelin::gpu {

// A 2D texture to render into and copy from (usage render-attachment, copy-source and
// texture-binding).
Texture create_offscreen_target(const Device& device, std::uint32_t width, std::uint32_t height,
                                WGPUTextureFormat format, std::string_view label);

// The texel rows of a 4-byte-per-texel texture as they are stored (RGBA8 gives RGBA bytes,
// BGRA8 gives BGRA bytes). Blocks until the copy is done.
Result<RasterImage> read_texture(const Instance& instance, const Device& device, const Queue& queue,
                                 WGPUTexture texture);

}  // namespace quarvelin::gpu
