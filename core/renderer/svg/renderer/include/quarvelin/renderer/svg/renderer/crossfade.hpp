// The crossfade of a new style: the old look is drawn every frame into a window-sized
// texture of its own and laid over the new look with an opacity that falls from 1 to 0
// over the fade. Event-loop (device) thread only.
#pragma once

#include <chrono>

#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"
#include "quarvelin/timing/duration.hpp"

namespace quarvelin {

// Made at a renderer's first crossfade, then kept.
struct CrossfadePipeline {
    gpu::RenderPipeline pipeline;  // "Crossfade Pipeline"
    gpu::BindGroupLayout layout;   // "Crossfade Layout": old frame texel, opacity uniform

    // Colour targets of `format`; premultiplied blending, no vertex buffers, no culling.
    static CrossfadePipeline create(const gpu::Device& device, WGPUTextureFormat format);
};

// The GPU side of a running crossfade: the "Crossfade Old Frame" texture (its view keeps
// it alive) of the configuration's size and format, the "Crossfade Opacity" uniform and
// the "Crossfade Bind Group" of both.
struct CrossfadeFrame {
    gpu::TextureView old_frame;
    gpu::Buffer opacity_buffer;
    gpu::BindGroup bind_group;

    static CrossfadeFrame create(const gpu::Device& device, const CrossfadePipeline& pipeline,
                                 const SurfaceConfiguration& configuration);
};

// 1 - elapsed / duration, held within [0, 1], both in seconds as 32-bit floats; 0 for a
// fade of no duration.
float crossfade_opacity(std::chrono::nanoseconds elapsed, Duration duration);

// Writes the opacity and records the "Crossfade Render Pass", which lays the old frame over
// what `target` holds.
void draw_crossfade(const gpu::CommandEncoder& encoder, const gpu::Queue& queue, WGPUTextureView target,
                    const CrossfadePipeline& pipeline, const CrossfadeFrame& frame, float opacity);

}  // namespace quarvelin
