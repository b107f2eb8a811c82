/*
 * Records and submits one render pass that clears `target` and draws the shared quad once per
 * Draw. Each Draw sets its pipeline, binds its groups at indices in list order and issues one
 * indexed draw of two triangles, with the vertex and index buffers bound once before all draws.
 */
#include "quad_pass.hpp"

#include <cstdint>

#include "quarvelin/renderer/gpu/commands.hpp"

namespace quarvelin::gpu_test {

void submit_quad_pass(const gpu::Device& device, const gpu::Queue& queue, const ClockPipelines& pipelines,
                      WGPUTextureView target, WGPUColor clear, const std::vector<Draw>& draws) {
    const auto& api = gpu::wgpu();
    const gpu::CommandEncoder encoder = gpu::create_encoder(device, "Quad Pass Encoder");
    const gpu::RenderPassEncoder pass = gpu::begin_pass(encoder, target, "Quad Pass", &clear);
    // Slot 0 over the whole buffer; every pipeline of the set reads the quad from it.
    api.wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, pipelines.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
    api.wgpuRenderPassEncoderSetIndexBuffer(pass.get(), pipelines.index_buffer.get(), WGPUIndexFormat_Uint16, 0,
                                            WGPU_WHOLE_SIZE);
    // Its address is passed for every dynamic group, so it must stay alive until those calls
    // return. A single value 0 serves them all.
    const std::uint32_t zero_offset = 0;
    for (const Draw& draw : draws) {
        api.wgpuRenderPassEncoderSetPipeline(pass.get(), draw.pipeline);
        for (std::size_t i = 0; i < draw.groups.size(); ++i) {
            // A `dynamic` list shorter than `groups` counts the missing entries as false.
            const bool dynamic = i < draw.dynamic.size() && draw.dynamic[i];
            api.wgpuRenderPassEncoderSetBindGroup(pass.get(), static_cast<std::uint32_t>(i), draw.groups[i],
                                                  dynamic ? 1 : 0, dynamic ? &zero_offset : nullptr);
        }
        // Six 16-bit indices make the quad's two triangles, drawn as one instance.
        api.wgpuRenderPassEncoderDrawIndexed(pass.get(), 6, 1, 0, 0, 0);
    }
    // The pass must be ended before the encoder is finished and submitted.
    api.wgpuRenderPassEncoderEnd(pass.get());
    gpu::submit(queue, encoder);
}

}  // namespace quarvelin::gpu_test
