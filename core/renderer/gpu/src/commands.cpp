/*
 * Builds command encoders, render passes with one colour attachment, and queue submissions; an
 * encoder from create_encoder is recorded through begin_pass and then handed to submit, which
 * finishes it into a command buffer.
 */
#include "quarvelin/renderer/gpu/commands.hpp"

#include "quarvelin/renderer/gpu/library.hpp"

namespace quarvelin::gpu {

CommandEncoder create_encoder(const Device& device, std::string_view label) {
    WGPUCommandEncoderDescriptor descriptor{};
    descriptor.label = string_view(label);
    return CommandEncoder(wgpu().wgpuDeviceCreateCommandEncoder(device.get(), &descriptor));
}

RenderPassEncoder begin_pass(const CommandEncoder& encoder, WGPUTextureView view, std::string_view label,
                             const WGPUColor* clear) {
    WGPURenderPassColorAttachment attachment{};
    attachment.view = view;
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.resolveTarget = nullptr;
    // A non-null clear colour clears the view when the pass starts; null loads its existing
    // contents so earlier passes' output is kept.
    attachment.loadOp = clear != nullptr ? WGPULoadOp_Clear : WGPULoadOp_Load;
    attachment.storeOp = WGPUStoreOp_Store;
    if (clear != nullptr) attachment.clearValue = *clear;
    WGPURenderPassDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &attachment;
    return RenderPassEncoder(wgpu().wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
}

void submit(const Queue& queue, const CommandEncoder& encoder) {
    WGPUCommandBufferDescriptor descriptor{};
    descriptor.label = no_text();
    // The command buffer wrapper lives only until this function returns, after the submit call.
    const CommandBuffer commands(wgpu().wgpuCommandEncoderFinish(encoder.get(), &descriptor));
    const WGPUCommandBuffer list[] = {commands.get()};
    wgpu().wgpuQueueSubmit(queue.get(), 1, list);
}

}  // namespace quarvelin::gpu
