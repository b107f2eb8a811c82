/*
 * Builds the centred quad from pixel sizes, uploads it into the shared vertex buffer and drains
 * the device thread's pending GPU work, each step as a free function with no state of its own.
 */
#include "quarvelin/renderer/svg/gpu_frame.hpp"

#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/gpu/library.hpp"

namespace quarvelin {

using gpu::wgpu;

std::array<QuadVertex, 4> centred_quad(std::uint32_t width, std::uint32_t height, std::uint32_t window_width,
                                       std::uint32_t window_height) {
    // Each half-extent is the quad's share of the window: 420 pixels in an 800 x 600 window gives
    // sx 0.525 and sy 0.7, the same pixel size on both axes.
    const float sx = static_cast<float>(width) / static_cast<float>(window_width == 0 ? 1 : window_width);
    const float sy = static_cast<float>(height) / static_cast<float>(window_height == 0 ? 1 : window_height);
    return {{
        {{-sx, -sy, 0.0f}, {0.0f, 1.0f}},
        {{sx, -sy, 0.0f}, {1.0f, 1.0f}},
        {{sx, sy, 0.0f}, {1.0f, 0.0f}},
        {{-sx, sy, 0.0f}, {0.0f, 0.0f}},
    }};
}

void write_quad(const gpu::Queue& queue, const ClockPipelines& pipelines, const std::array<QuadVertex, 4>& quad) {
    wgpu().wgpuQueueWriteBuffer(queue.get(), pipelines.vertex_buffer.get(), 0, quad.data(), sizeof(quad));
}

// A Gpu without a device thread has nothing queued, so it reports 0.
std::size_t pump_gpu_work(const gpu::Gpu& gpu) { return gpu.device_thread ? gpu.device_thread->pump() : 0; }

}  // namespace quarvelin
