/*
 * Wraps gpu::create_render_pipeline for the full-window passes, passing on the caller's blend
 * state and write mask with culling turned off.
 */
#include "full_window_pipeline.hpp"

namespace quarvelin {

gpu::RenderPipeline create_full_window_pipeline(const gpu::Device& device, std::string_view label,
                                                const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                                WGPUTextureFormat format, const WGPUBlendState& blend,
                                                WGPUColorWriteMask write_mask) {
    return gpu::create_render_pipeline(device,
                                       {label, layout, module, format, blend, write_mask, WGPUCullMode_None, nullptr});
}

}  // namespace quarvelin
