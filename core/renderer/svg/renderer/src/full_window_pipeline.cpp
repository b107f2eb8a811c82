#include "full_window_pipeline.hpp"

#include "quarvelin/renderer/gpu/library.hpp"

namespace quarvelin {

using gpu::string_view;
using gpu::wgpu;

gpu::ShaderModule create_shader_module(const gpu::Device& device, std::string_view label, std::string_view wgsl) {
    WGPUShaderSourceWGSL source{};
    source.chain.sType = WGPUSType_ShaderSourceWGSL;
    source.code = string_view(wgsl);
    WGPUShaderModuleDescriptor descriptor{};
    descriptor.nextInChain = &source.chain;
    descriptor.label = string_view(label);
    return gpu::ShaderModule(wgpu().wgpuDeviceCreateShaderModule(device.get(), &descriptor));
}

gpu::PipelineLayout create_pipeline_layout(const gpu::Device& device, std::string_view label,
                                           const std::vector<WGPUBindGroupLayout>& layouts) {
    WGPUPipelineLayoutDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.bindGroupLayoutCount = layouts.size();
    descriptor.bindGroupLayouts = layouts.empty() ? nullptr : layouts.data();
    descriptor.immediateSize = 0;
    return gpu::PipelineLayout(wgpu().wgpuDeviceCreatePipelineLayout(device.get(), &descriptor));
}

gpu::RenderPipeline create_full_window_pipeline(const gpu::Device& device, std::string_view label,
                                                const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                                WGPUTextureFormat format, const WGPUBlendState& blend,
                                                WGPUColorWriteMask write_mask) {
    static constexpr std::string_view vertex_entry = "vs_main";
    static constexpr std::string_view fragment_entry = "fs_main";

    WGPUColorTargetState target{};
    target.format = format;
    target.blend = &blend;
    target.writeMask = write_mask;

    WGPUFragmentState fragment{};
    fragment.module = module.get();
    fragment.entryPoint = string_view(fragment_entry);
    fragment.targetCount = 1;
    fragment.targets = &target;

    WGPURenderPipelineDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.layout = layout.get();
    descriptor.vertex.module = module.get();
    descriptor.vertex.entryPoint = string_view(vertex_entry);
    descriptor.vertex.bufferCount = 0;
    descriptor.vertex.buffers = nullptr;
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
    descriptor.primitive.frontFace = WGPUFrontFace_CCW;
    descriptor.primitive.cullMode = WGPUCullMode_None;
    descriptor.primitive.unclippedDepth = 0;
    descriptor.depthStencil = nullptr;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFFu;
    descriptor.multisample.alphaToCoverageEnabled = 0;
    descriptor.fragment = &fragment;
    return gpu::RenderPipeline(wgpu().wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace quarvelin
