// Drawing without a window: an offscreen colour target and the copy of a texture back to the
// CPU (rows aligned to 256 bytes on the GPU, tightly packed in the result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/support/raster_image.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::gpu {

// A 2D texture to render into and copy from (usage render-attachment, copy-source and
// texture-binding).
Texture create_offscreen_target(const Device& device, std::uint32_t width, std::uint32_t height,
                                WGPUTextureFormat format, std::string_view label);

// The texel rows of a 4-byte-per-texel texture as the GPU wrote them into a mapped buffer:
// row r starts at rows + r * row_bytes and holds 4 * width bytes of texels (RGBA8 gives RGBA
// bytes, BGRA8 gives BGRA bytes), then padding.
struct MappedTexels {
    const std::uint8_t* rows = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t row_bytes = 0;
};

// Copies textures of one device back to the CPU through a single buffer, made anew only when
// the size of the texture changes.
class TextureReadback {
public:
    // Copies the texture into the buffer, blocks until the buffer is mapped and hands its
    // texels to `use`; they stay readable only during the call. A failure drops the buffer.
    Result<void> read(const Instance& instance, const Device& device, const Queue& queue, WGPUTexture texture,
                      const std::function<void(const MappedTexels&)>& use);

    // Drops the buffer (before the textures come from another device).
    void reset();

    // Buffers made so far.
    std::size_t buffers_made() const { return buffers_made_; }

private:
    Buffer buffer_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::size_t buffers_made_ = 0;
};

// The texel rows of a 4-byte-per-texel texture as they are stored (RGBA8 gives RGBA bytes,
// BGRA8 gives BGRA bytes). Blocks until the copy is done.
Result<RasterImage> read_texture(const Instance& instance, const Device& device, const Queue& queue,
                                 WGPUTexture texture);

}  // namespace quarvelin::gpu
