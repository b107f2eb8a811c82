// The render state of the passes that cover the whole window with one triangle made from
// the vertex index: no vertex buffers, triangle list, counter-clockwise front faces, no
// culling, one sample, one colour target (the rest of gpu::create_render_pipeline).
#pragma once

#include <string_view>

#include "quarvelin/renderer/gpu/pipeline_parts.hpp"

namespace quarvelin {

gpu::RenderPipeline create_full_window_pipeline(const gpu::Device& device, std::string_view label,
                                                const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                                WGPUTextureFormat format, const WGPUBlendState& blend,
                                                WGPUColorWriteMask write_mask);

}  // namespace quarvelin
