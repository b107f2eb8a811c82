// The render state of the passes that cover the whole window with one triangle made from
// the vertex index: no vertex buffers, triangle list, counter-clockwise front faces, no
// culling, one sample, one colour target.
#pragma once

#include <string_view>
#include <vector>

#include "quarvelin/renderer/gpu/handles.hpp"

namespace quarvelin {

gpu::ShaderModule create_shader_module(const gpu::Device& device, std::string_view label, std::string_view wgsl);

gpu::PipelineLayout create_pipeline_layout(const gpu::Device& device, std::string_view label,
                                           const std::vector<WGPUBindGroupLayout>& layouts);

gpu::RenderPipeline create_full_window_pipeline(const gpu::Device& device, std::string_view label,
                                                const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                                WGPUTextureFormat format, const WGPUBlendState& blend,
                                                WGPUColorWriteMask write_mask);

}  // namespace quarvelin
