// The dim pass of night mode: every colour channel of the finished frame multiplied by the
// dim factor, alpha unchanged. Event-loop (device) thread only.
#pragma once

#include "quarvelin/renderer/gpu/handles.hpp"

namespace quarvelin {

// Whether a factor darkens the frame: anything not at least 1, not-a-number included.
inline bool dims(float factor) { return !(factor >= 1.0f); }

// The blend constant for `factor`: fmax(factor, 0) (so not-a-number gives black), raised to
// the power 2.2 on an sRGB surface, where blending happens in linear space.
float dim_blend_constant(float factor, bool srgb);

struct DimPipeline {
    gpu::RenderPipeline pipeline;  // "Dim Pipeline"
    bool srgb = false;             // the surface format is an sRGB one

    static DimPipeline create(const gpu::Device& device, WGPUTextureFormat format);

    // Records the "Dim Pass" over `target`; nothing for a factor of 1 or more.
    void draw(const gpu::CommandEncoder& encoder, WGPUTextureView target, float factor) const;
};

}  // namespace quarvelin
