// Small pieces that every frame of the loading indicator and of the clock uses: the centred
// quad written into the shared vertex buffer, and running the GPU work that worker threads
// handed to the device's thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "quarvelin/renderer/gpu/commands.hpp"
#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"

namespace quarvelin {

// The rectangle of `width` x `height` pixels centred in a window of `window_width` x
// `window_height` (a side of 0 counts as 1), corners and texture coordinates as the
// full-window quad.
std::array<QuadVertex, 4> centred_quad(std::uint32_t width, std::uint32_t height, std::uint32_t window_width,
                                       std::uint32_t window_height);

// Writes the quad into the shared "Vertex Buffer" of `pipelines` at offset 0.
void write_quad(const gpu::Queue& queue, const ClockPipelines& pipelines, const std::array<QuadVertex, 4>& quad);

// Runs the GPU work that worker threads handed to the device's thread so far (a frame is
// where that happens); returns how many items ran.
std::size_t pump_gpu_work(const gpu::Gpu& gpu);

}  // namespace quarvelin
