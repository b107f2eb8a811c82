#include "quad_pass.hpp"

#include <cstdint>

namespace quarvelin::gpu_test {

void submit_quad_pass(const gpu::Device& device, const gpu::Queue& queue, const ClockPipelines& pipelines,
                      WGPUTextureView target, WGPUColor clear, const std::vector<Draw>& draws) {
    const auto& api = gpu::wgpu();
    WGPUCommandEncoderDescriptor encoder_descriptor{};
    encoder_descriptor.label = gpu::string_view("Quad Pass Encoder");
    const gpu::CommandEncoder encoder(api.wgpuDeviceCreateCommandEncoder(device.get(), &encoder_descriptor));
    WGPURenderPassColorAttachment attachment{};
    attachment.view = target;
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = clear;
    WGPURenderPassDescriptor pass_descriptor{};
    pass_descriptor.label = gpu::string_view("Quad Pass");
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    const gpu::RenderPassEncoder pass(api.wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
    api.wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, pipelines.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
    api.wgpuRenderPassEncoderSetIndexBuffer(pass.get(), pipelines.index_buffer.get(), WGPUIndexFormat_Uint16, 0,
                                            WGPU_WHOLE_SIZE);
    const std::uint32_t zero_offset = 0;
    for (const Draw& draw : draws) {
        api.wgpuRenderPassEncoderSetPipeline(pass.get(), draw.pipeline);
        for (std::size_t i = 0; i < draw.groups.size(); ++i) {
            const bool dynamic = i < draw.dynamic.size() && draw.dynamic[i];
            api.wgpuRenderPassEncoderSetBindGroup(pass.get(), static_cast<std::uint32_t>(i), draw.groups[i],
                                                  dynamic ? 1 : 0, dynamic ? &zero_offset : nullptr);
        }
        api.wgpuRenderPassEncoderDrawIndexed(pass.get(), 6, 1, 0, 0, 0);
    }
    api.wgpuRenderPassEncoderEnd(pass.get());
    WGPUCommandBufferDescriptor command_descriptor{};
    command_descriptor.label = gpu::no_text();
    const gpu::CommandBuffer commands(api.wgpuCommandEncoderFinish(encoder.get(), &command_descriptor));
    const WGPUCommandBuffer list[] = {commands.get()};
    api.wgpuQueueSubmit(queue.get(), 1, list);
}

}  // namespace quarvelin::gpu_test
