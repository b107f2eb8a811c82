// The steps every render pipeline of the renderer is made of: a WGSL shader module, a
// pipeline layout and the pipeline itself. Call them where GPU work of the device takes
// effect (the device's thread); they never fail by themselves, GPU validation errors go to
// the device's error callback.
#pragma once

#include <string_view>
#include <vector>

#include "quarvelin/renderer/gpu/handles.hpp"

namespace quarvelin::gpu {

ShaderModule create_shader_module(const Device& device, std::string_view label, std::string_view wgsl);

// `layouts` are the bind group layouts of groups 0, 1, ... (none is allowed).
PipelineLayout create_pipeline_layout(const Device& device, std::string_view label,
                                      const std::vector<WGPUBindGroupLayout>& layouts);

// What tells one render pipeline from another; the rest is shared: entry points "vs_main"
// and "fs_main" of one module, triangle list, counter-clockwise front faces, no depth or
// stencil, one sample, one colour target.
struct RenderPipelineParts {
    std::string_view label;
    const PipelineLayout& layout;
    const ShaderModule& module;
    WGPUTextureFormat format;
    WGPUBlendState blend;
    WGPUColorWriteMask write_mask;
    WGPUCullMode cull_mode;
    // Null: no vertex buffer (the vertex shader works from the vertex index alone).
    const WGPUVertexBufferLayout* vertex_buffer;
};

RenderPipeline create_render_pipeline(const Device& device, const RenderPipelineParts& parts);

}  // namespace quarvelin::gpu
