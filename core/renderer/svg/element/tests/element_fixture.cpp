/*
 * Backs the element GPU tests. Preparing parses a face text once and lends it to prepare calls
 * through PrepareContext, together with a glyph cache and the fitted size. pipelines builds one
 * clock pipeline set for the whole program. draw updates the renderers, records one clearing
 * render pass that draws them in order, submits it and reads the target back.
 */
#include "element_fixture.hpp"

#include "quad_pass.hpp"

namespace quarvelin::element_test {

namespace {

RenderTree parse_or_fail(std::string_view text) {
    auto tree = parse_svg_tree(text);
    if (!tree) {
        ADD_FAILURE() << tree.error();
        // Falls back to an empty 1 x 1 document, so Preparing can still be built and the parse
        // failure shows in the test report.
        return std::move(parse_svg_tree(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)")).value();
    }
    return std::move(tree).value();
}

}  // namespace

Preparing::Preparing(const gpu::Gpu& gpu, std::shared_ptr<const ClockPipelines> pipelines, std::string svg_text,
                     PixelSize window, PixelSize box)
    : gpu(gpu),
      pipelines(std::move(pipelines)),
      svg_text(std::move(svg_text)),
      tree(parse_or_fail(this->svg_text)),
      window(window),
      box(box),
      fitted(fit_size(tree.size(), box.width, box.height)) {}

PrepareContext Preparing::context() const {
    return PrepareContext{gpu.device,  gpu.queue, pipelines, svg_text, tree,
                          glyph_cache, window,    box,       fitted,   gpu.device_thread};
}

std::shared_ptr<const ClockPipelines> ElementGpuTest::pipelines() {
    // The set is built on the first call and never deleted, so it is not destroyed when the
    // program ends. Each call hands out another owner of it.
    static const auto* shared = new std::shared_ptr<const ClockPipelines>(std::make_shared<const ClockPipelines>(
        create_clock_pipelines(*gpu_test::shared_gpu(), gpu_test::kTargetFormat)));
    return *shared;
}

RasterImage ElementGpuTest::draw(PixelSize window, const std::vector<ElementRenderer*>& renderers,
                                 const ClockTime& time) {
    const gpu::Gpu& gpu = *gpu_;
    const auto& api = gpu::wgpu();
    gpu.device_thread->pump();
    const ClockPipelines& set = *pipelines();
    // Each renderer's update goes through the queue before any drawing is encoded.
    for (ElementRenderer* renderer : renderers) renderer->update(gpu.queue, time);

    const gpu::Texture target =
        gpu::create_offscreen_target(gpu.device, window.width, window.height, gpu_test::kTargetFormat, "Test Target");
    const gpu::TextureView view(api.wgpuTextureCreateView(target.get(), nullptr));
    WGPUCommandEncoderDescriptor encoder_descriptor{};
    encoder_descriptor.label = gpu::string_view("Element Test Encoder");
    const gpu::CommandEncoder encoder(api.wgpuDeviceCreateCommandEncoder(gpu.device.get(), &encoder_descriptor));
    WGPURenderPassColorAttachment attachment{};
    attachment.view = view.get();
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    // The target is cleared to transparent black, so any pixel with alpha above zero was drawn by
    // a renderer.
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = WGPUColor{0, 0, 0, 0};
    WGPURenderPassDescriptor pass_descriptor{};
    pass_descriptor.label = gpu::string_view("Element Test Pass");
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    const gpu::RenderPassEncoder pass(api.wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
    // The index buffer is set once for the whole pass, while the vertex buffer and pipeline are
    // set again before each renderer.
    api.wgpuRenderPassEncoderSetIndexBuffer(pass.get(), set.index_buffer.get(), WGPUIndexFormat_Uint16, 0,
                                            WGPU_WHOLE_SIZE);
    for (ElementRenderer* renderer : renderers) {
        // As the clock renderer does: the face quad and the renderer's pipeline before each.
        api.wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, set.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
        api.wgpuRenderPassEncoderSetPipeline(
            pass.get(),
            set.pipeline(renderer->uses_dynamic_pipeline() ? kDynamicPipelineIndex : kStaticPipelineIndex).get());
        renderer->render(pass.get(), time);
    }
    api.wgpuRenderPassEncoderEnd(pass.get());
    WGPUCommandBufferDescriptor command_descriptor{};
    command_descriptor.label = gpu::no_text();
    const gpu::CommandBuffer commands(api.wgpuCommandEncoderFinish(encoder.get(), &command_descriptor));
    const WGPUCommandBuffer list[] = {commands.get()};
    api.wgpuQueueSubmit(gpu.queue.get(), 1, list);

    auto image = gpu::read_texture(gpu.instance, gpu.device, gpu.queue, target.get());
    if (!image) {
        ADD_FAILURE() << image.error();
        // A failed read-back is recorded as a test failure, and an empty image is returned.
        return {};
    }
    return std::move(*image);
}

}  // namespace quarvelin::element_test
