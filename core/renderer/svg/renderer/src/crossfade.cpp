/*
 * Builds the GPU resources that fade an old clock look out over a new one, and draws that fade.
 * The pipeline owns a bind group layout with a fragment-stage texture at binding 0 and a uniform
 * buffer at binding 1. It blends with source factor One and destination factor OneMinusSrcAlpha. A
 * CrossfadeFrame holds an offscreen texture that receives the old look, plus a 16-byte opacity
 * buffer, bound together against that layout, so the frame must come from the pipeline it is drawn
 * with. crossfade_opacity turns elapsed time into a falling opacity, and draw_crossfade writes it
 * to the buffer and draws one triangle over the target.
 */
#include "quarvelin/renderer/svg/renderer/crossfade.hpp"

#include <algorithm>
#include <array>

#include "full_window_pipeline.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "renderer_shaders.hpp"

namespace quarvelin {

using gpu::string_view;
using gpu::wgpu;

CrossfadePipeline CrossfadePipeline::create(const gpu::Device& device, WGPUTextureFormat format) {
    const gpu::ShaderModule module = gpu::create_shader_module(device, "Crossfade Shader", shaders::crossfade_shader());

    std::array<WGPUBindGroupLayoutEntry, 2> entries{};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Fragment;
    // Declared unfilterable, so any float format the surface uses fits the layout, and the layout
    // needs no sampler entry.
    entries[0].texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[0].texture.multisampled = 0;
    entries[1].binding = 1;
    entries[1].visibility = WGPUShaderStage_Fragment;
    entries[1].buffer.type = WGPUBufferBindingType_Uniform;
    entries[1].buffer.hasDynamicOffset = 0;
    entries[1].buffer.minBindingSize = 0;
    WGPUBindGroupLayoutDescriptor layout_descriptor{};
    layout_descriptor.label = string_view("Crossfade Layout");
    layout_descriptor.entryCount = entries.size();
    layout_descriptor.entries = entries.data();

    CrossfadePipeline result;
    // The bind group layout is kept in the result because CrossfadeFrame::create builds each
    // frame's bind group against it; the pipeline layout below is only needed while the pipeline
    // is created.
    result.layout = gpu::BindGroupLayout(wgpu().wgpuDeviceCreateBindGroupLayout(device.get(), &layout_descriptor));
    const gpu::PipelineLayout layout =
        gpu::create_pipeline_layout(device, "Crossfade Pipeline Layout", {result.layout.get()});
    WGPUBlendState blend{};
    // Output is src + dst * (1 - src alpha): with alpha 0.25 the target keeps 75% of its own
    // colour under the fragment's colour.
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    result.pipeline = create_full_window_pipeline(device, "Crossfade Pipeline", layout, module, format, blend,
                                                  WGPUColorWriteMask_All);
    return result;
}

CrossfadeFrame CrossfadeFrame::create(const gpu::Device& device, const CrossfadePipeline& pipeline,
                                      const SurfaceConfiguration& configuration) {
    WGPUTextureDescriptor texture_descriptor{};
    texture_descriptor.label = string_view("Crossfade Old Frame");
    texture_descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment;
    texture_descriptor.dimension = WGPUTextureDimension_2D;
    // A zero-sized surface still gets a 1x1 texture, since WebGPU rejects textures with a zero
    // side.
    texture_descriptor.size = {std::max(configuration.width, 1u), std::max(configuration.height, 1u), 1};
    // The surface's own format, so the old look can be drawn into it with the same scene pipelines
    // as the window.
    texture_descriptor.format = configuration.format;
    texture_descriptor.mipLevelCount = 1;
    texture_descriptor.sampleCount = 1;
    const gpu::Texture texture(wgpu().wgpuDeviceCreateTexture(device.get(), &texture_descriptor));

    CrossfadeFrame frame;
    frame.old_frame = gpu::TextureView(wgpu().wgpuTextureCreateView(texture.get(), nullptr));

    WGPUBufferDescriptor buffer_descriptor{};
    buffer_descriptor.label = string_view("Crossfade Opacity");
    buffer_descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
    // Four floats, exactly the bytes draw_crossfade writes each time.
    buffer_descriptor.size = 16;
    buffer_descriptor.mappedAtCreation = 0;
    frame.opacity_buffer = gpu::Buffer(wgpu().wgpuDeviceCreateBuffer(device.get(), &buffer_descriptor));

    std::array<WGPUBindGroupEntry, 2> entries{};
    entries[0].binding = 0;
    entries[0].textureView = frame.old_frame.get();
    entries[1].binding = 1;
    entries[1].buffer = frame.opacity_buffer.get();
    entries[1].offset = 0;
    entries[1].size = 16;
    WGPUBindGroupDescriptor group_descriptor{};
    group_descriptor.label = string_view("Crossfade Bind Group");
    group_descriptor.layout = pipeline.layout.get();
    group_descriptor.entryCount = entries.size();
    group_descriptor.entries = entries.data();
    frame.bind_group = gpu::BindGroup(wgpu().wgpuDeviceCreateBindGroup(device.get(), &group_descriptor));
    return frame;
}

// Opacity falls linearly from 1 at the start to 0 at the end and is clamped to [0, 1]. With 250 ms
// elapsed of a 1 s fade: 1 - 0.25 = 0.75. After the end it stays 0, and a negative elapsed gives
// 1. A zero duration returns 0 at once and never divides by zero.
float crossfade_opacity(std::chrono::nanoseconds elapsed, Duration duration) {
    if (duration.seconds == 0 && duration.nanoseconds == 0) return 0.0f;
    const Duration since = Duration::from_chrono(elapsed);
    // Whole seconds plus the nanosecond part as a fraction, in float seconds.
    const auto seconds = [](const Duration& d) {
        return static_cast<float>(d.seconds) + static_cast<float>(d.nanoseconds) / 1e9f;
    };
    return std::min(1.0f, std::max(0.0f, 1.0f - seconds(since) / seconds(duration)));
}

void draw_crossfade(const gpu::CommandEncoder& encoder, const gpu::Queue& queue, WGPUTextureView target,
                    const CrossfadePipeline& pipeline, const CrossfadeFrame& frame, float opacity) {
    // The whole 16-byte uniform is filled with the same opacity.
    const std::array<float, 4> values{opacity, opacity, opacity, opacity};
    // A queue write takes effect before any command buffer submitted after it, so the pass
    // recorded here reads this value. Two calls before one submit would leave only the last value.
    wgpu().wgpuQueueWriteBuffer(queue.get(), frame.opacity_buffer.get(), 0, values.data(), sizeof(values));
    const gpu::RenderPassEncoder pass = gpu::begin_pass(encoder, target, "Crossfade Render Pass", nullptr);
    wgpu().wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.pipeline.get());
    wgpu().wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame.bind_group.get(), 0, nullptr);
    // Three vertices, one instance: the full-window triangle made from the vertex index.
    wgpu().wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    wgpu().wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace quarvelin
