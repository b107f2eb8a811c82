/*
 * Wraps the creation of WebGPU shader modules, pipeline layouts and render pipelines, filling the
 * API descriptors from plain arguments. Every descriptor lives on the stack and points into the
 * caller's arguments only for the length of the create call.
 */
#include "quarvelin/renderer/gpu/pipeline_parts.hpp"

#include "quarvelin/renderer/gpu/library.hpp"

namespace quarvelin::gpu {

ShaderModule create_shader_module(const Device& device, std::string_view label, std::string_view wgsl) {
    WGPUShaderSourceWGSL source{};
    // The WGSL source goes in as a chained struct; sType tells the API which struct nextInChain
    // points at.
    source.chain.sType = WGPUSType_ShaderSourceWGSL;
    source.code = string_view(wgsl);
    WGPUShaderModuleDescriptor descriptor{};
    descriptor.nextInChain = &source.chain;
    descriptor.label = string_view(label);
    return ShaderModule(wgpu().wgpuDeviceCreateShaderModule(device.get(), &descriptor));
}

PipelineLayout create_pipeline_layout(const Device& device, std::string_view label,
                                      const std::vector<WGPUBindGroupLayout>& layouts) {
    WGPUPipelineLayoutDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.bindGroupLayoutCount = layouts.size();
    // An empty list passes a null pointer with a count of zero rather than the data of an empty
    // vector.
    descriptor.bindGroupLayouts = layouts.empty() ? nullptr : layouts.data();
    descriptor.immediateSize = 0;
    return PipelineLayout(wgpu().wgpuDeviceCreatePipelineLayout(device.get(), &descriptor));
}

RenderPipeline create_render_pipeline(const Device& device, const RenderPipelineParts& parts) {
    // Both stages come from parts.module, so its WGSL must define vs_main and fs_main.
    static constexpr std::string_view vertex_entry = "vs_main";
    static constexpr std::string_view fragment_entry = "fs_main";

    WGPUColorTargetState target{};
    target.format = parts.format;
    // The blend state is read through a pointer into parts, which only has to last until the
    // create call returns.
    target.blend = &parts.blend;
    target.writeMask = parts.write_mask;

    WGPUFragmentState fragment{};
    fragment.module = parts.module.get();
    fragment.entryPoint = string_view(fragment_entry);
    fragment.targetCount = 1;
    fragment.targets = &target;

    WGPURenderPipelineDescriptor descriptor{};
    descriptor.label = string_view(parts.label);
    descriptor.layout = parts.layout.get();
    descriptor.vertex.module = parts.module.get();
    descriptor.vertex.entryPoint = string_view(vertex_entry);
    // Without a vertex buffer layout the pipeline reads no vertex buffers at all.
    descriptor.vertex.bufferCount = parts.vertex_buffer != nullptr ? 1 : 0;
    descriptor.vertex.buffers = parts.vertex_buffer;
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
    descriptor.primitive.frontFace = WGPUFrontFace_CCW;
    descriptor.primitive.cullMode = parts.cull_mode;
    descriptor.primitive.unclippedDepth = 0;
    // No depth or stencil attachment and one sample per pixel; a mask with all bits set keeps
    // every sample.
    descriptor.depthStencil = nullptr;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFFu;
    descriptor.multisample.alphaToCoverageEnabled = 0;
    descriptor.fragment = &fragment;
    return RenderPipeline(wgpu().wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace quarvelin::gpu
