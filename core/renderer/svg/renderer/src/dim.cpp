/*
 * Darkens whatever a target already holds by multiplying its colour with a blend constant. The
 * pipeline's blend discards the shader's colour (source factor Zero) and scales the destination by
 * the constant. Only red, green and blue are written, so alpha is left as it was. DimPipeline
 * records whether its format is sRGB, so draw can convert the factor into the constant that format
 * needs.
 */
#include "quarvelin/renderer/svg/renderer/dim.hpp"

#include <cmath>

#include "full_window_pipeline.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "renderer_shaders.hpp"

namespace quarvelin {

using gpu::wgpu;

// Negative factors clamp to 0. For sRGB formats the GPU blends linear values, so the factor is
// raised to 2.2 first: 0.5 becomes about 0.22.
float dim_blend_constant(float factor, bool srgb) {
    const float f = std::fmax(factor, 0.0f);
    return srgb ? std::pow(f, 2.2f) : f;
}

DimPipeline DimPipeline::create(const gpu::Device& device, WGPUTextureFormat format) {
    const gpu::ShaderModule module = gpu::create_shader_module(device, "Dim Shader", shaders::dim_shader());
    const gpu::PipelineLayout layout = gpu::create_pipeline_layout(device, "Dim Pipeline Layout", {});
    WGPUBlendState blend{};
    // Result is 0 * shader colour + constant * target colour.
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_Constant};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
    DimPipeline result;
    result.pipeline =
        create_full_window_pipeline(device, "Dim Pipeline", layout, module, format, blend,
                                    WGPUColorWriteMask_Red | WGPUColorWriteMask_Green | WGPUColorWriteMask_Blue);
    result.srgb = is_srgb_format(format);
    return result;
}

void DimPipeline::draw(const gpu::CommandEncoder& encoder, WGPUTextureView target, float factor) const {
    if (!dims(factor)) return;
    const double f = dim_blend_constant(factor, srgb);
    // The alpha channel of the constant has no effect: alpha blending uses Zero and One and is
    // masked out of the writes.
    const WGPUColor constant{f, f, f, 1.0};
    const gpu::RenderPassEncoder pass = gpu::begin_pass(encoder, target, "Dim Pass", nullptr);
    wgpu().wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
    wgpu().wgpuRenderPassEncoderSetBlendConstant(pass.get(), &constant);
    wgpu().wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    wgpu().wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace quarvelin
