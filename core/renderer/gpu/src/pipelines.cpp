/*
 * Builds the WebGPU objects that draw textured quads for the clock and its fade, and uploads RGBA
 * images as sampled textures with their bind groups. Each object is made inside DeviceThread::run,
 * which runs the work at once or forwards it to the device's own thread and waits; when run
 * returns false the device thread is closed, so an empty result is returned with a warning. An
 * upload reuses the clock set's layout and sampler when it is given one. Beside each upload, the
 * texels with any nonzero byte are boxed so the drawn region can be limited to them.
 */
#include "quarvelin/renderer/gpu/pipelines.hpp"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "quarvelin/renderer/gpu/buffers.hpp"
#include "quarvelin/renderer/gpu/pipeline_parts.hpp"
#include "quarvelin/support/log.hpp"
#include "shader_sources.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::gpu";

using gpu::string_view;
using gpu::wgpu;

// A fragment-stage entry for a filterable float 2D texture, not multisampled, at the given
// binding.
WGPUBindGroupLayoutEntry texture_entry(std::uint32_t binding) {
    WGPUBindGroupLayoutEntry entry{};
    entry.binding = binding;
    entry.visibility = WGPUShaderStage_Fragment;
    entry.texture.sampleType = WGPUTextureSampleType_Float;
    entry.texture.viewDimension = WGPUTextureViewDimension_2D;
    entry.texture.multisampled = 0;
    return entry;
}

WGPUBindGroupLayoutEntry sampler_entry(std::uint32_t binding) {
    WGPUBindGroupLayoutEntry entry{};
    entry.binding = binding;
    entry.visibility = WGPUShaderStage_Fragment;
    entry.sampler.type = WGPUSamplerBindingType_Filtering;
    return entry;
}

// A uniform buffer whose offset is given each time the group is bound, so one buffer can hold many
// blocks; a minimum size of zero leaves the size check to draw time.
WGPUBindGroupLayoutEntry dynamic_uniform_entry(std::uint32_t binding, WGPUShaderStage stage) {
    WGPUBindGroupLayoutEntry entry{};
    entry.binding = binding;
    entry.visibility = stage;
    entry.buffer.type = WGPUBufferBindingType_Uniform;
    entry.buffer.hasDynamicOffset = 1;
    entry.buffer.minBindingSize = 0;
    return entry;
}

// entries is usually a braced list built by the caller; its storage lasts until the caller's
// statement ends, past this call.
gpu::BindGroupLayout create_layout(const gpu::Device& device, std::string_view label,
                                   const std::vector<WGPUBindGroupLayoutEntry>& entries) {
    WGPUBindGroupLayoutDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    return gpu::BindGroupLayout(wgpu().wgpuDeviceCreateBindGroupLayout(device.get(), &descriptor));
}

// "texture_bind_group_layout": a filterable float 2D texture and a filtering sampler.
gpu::BindGroupLayout create_texture_layout(const gpu::Device& device) {
    return create_layout(device, "texture_bind_group_layout", {texture_entry(0), sampler_entry(1)});
}

// The render state shared by the pipelines of this file: the quad vertex buffer, triangle
// list, counter-clockwise front faces with back faces culled, one sample, one colour target
// blended as premultiplied alpha.
gpu::RenderPipeline create_quad_pipeline(const gpu::Device& device, std::string_view label,
                                         const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                         WGPUTextureFormat format) {
    // Location 0 is the position as three floats and location 1 the texture coordinates as two, at
    // their offsets in QuadVertex; each vertex takes sizeof(QuadVertex) bytes.
    WGPUVertexAttribute attributes[2]{};
    attributes[0].format = WGPUVertexFormat_Float32x3;
    attributes[0].offset = offsetof(QuadVertex, position);
    attributes[0].shaderLocation = 0;
    attributes[1].format = WGPUVertexFormat_Float32x2;
    attributes[1].offset = offsetof(QuadVertex, tex_coords);
    attributes[1].shaderLocation = 1;
    WGPUVertexBufferLayout buffer_layout{};
    buffer_layout.stepMode = WGPUVertexStepMode_Vertex;
    buffer_layout.arrayStride = sizeof(QuadVertex);
    buffer_layout.attributeCount = 2;
    buffer_layout.attributes = attributes;

    // Premultiplied source over destination: result = src + dst × (1 − src alpha). A
    // half-transparent red (0.5, 0, 0, 0.5) over opaque blue (0, 0, 1, 1) gives (0.5, 0, 0.5, 1).
    WGPUBlendState blend{};
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    // buffer_layout, attributes and blend are locals that the pipeline descriptor points at; they
    // only need to last until the create call returns.
    return gpu::create_render_pipeline(
        device, {label, layout, module, format, blend, WGPUColorWriteMask_All, WGPUCullMode_Back, &buffer_layout});
}

// A clamp-to-edge sampler filtering with `filter` when magnifying and minifying; one mip
// level (nearest), LOD 0 to 32.
gpu::Sampler create_sampler(const gpu::Device& device, WGPUStringView label, WGPUFilterMode filter) {
    WGPUSamplerDescriptor descriptor{};
    descriptor.label = label;
    descriptor.addressModeU = WGPUAddressMode_ClampToEdge;
    descriptor.addressModeV = WGPUAddressMode_ClampToEdge;
    descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
    descriptor.magFilter = filter;
    descriptor.minFilter = filter;
    descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
    descriptor.lodMinClamp = 0.0f;
    descriptor.lodMaxClamp = 32.0f;
    descriptor.compare = WGPUCompareFunction_Undefined;
    // An anisotropy of 1 turns anisotropic filtering off.
    descriptor.maxAnisotropy = 1;
    return gpu::Sampler(wgpu().wgpuDeviceCreateSampler(device.get(), &descriptor));
}

WGPUBindGroupEntry view_binding(std::uint32_t binding, WGPUTextureView view) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.textureView = view;
    return entry;
}

WGPUBindGroupEntry sampler_binding(std::uint32_t binding, WGPUSampler sampler) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.sampler = sampler;
    return entry;
}

// The texture's group: binding 0 its view, binding 1 the sampler, on `layout`.
gpu::BindGroup create_texture_group(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                                    const gpu::TextureView& view, const gpu::Sampler& sampler) {
    // The binding numbers match create_texture_layout: 0 the texture view, 1 the sampler.
    const WGPUBindGroupEntry entries[] = {view_binding(0, view.get()), sampler_binding(1, sampler.get())};
    WGPUBindGroupDescriptor group{};
    group.label = string_view("texture_bind_group");
    group.layout = layout.get();
    group.entryCount = 2;
    group.entries = entries;
    return gpu::BindGroup(wgpu().wgpuDeviceCreateBindGroup(device.get(), &group));
}

// The whole upload, on a thread where GPU work of the device takes effect. Without a
// pipeline set, the texture makes its own layout and sampler; equal descriptions are
// interchangeable, so the static and dynamic pipelines accept it, and both live on in the
// bind group.
GpuTextureObjects make_texture(const gpu::Device& device, const gpu::Queue& queue, const RasterImage& image,
                               std::string_view label, const ClockPipelineObjects* pipelines) {
    GpuTextureObjects result;

    WGPUTextureDescriptor descriptor{};
    descriptor.label = string_view(label);
    // Only written by the queue and sampled; it cannot be drawn into or copied out.
    descriptor.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {image.width, image.height, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    result.texture = gpu::Texture(wgpu().wgpuDeviceCreateTexture(device.get(), &descriptor));

    WGPUTexelCopyTextureInfo destination{};
    destination.texture = result.texture.get();
    destination.mipLevel = 0;
    destination.origin = {0, 0, 0};
    destination.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout layout{};
    layout.offset = 0;
    // A queue write, unlike a copy into a buffer, needs no 256-byte row alignment, so rows go in
    // tightly packed at four bytes per texel.
    layout.bytesPerRow = 4 * image.width;
    layout.rowsPerImage = image.height;
    const WGPUExtent3D extent{image.width, image.height, 1};
    wgpu().wgpuQueueWriteTexture(queue.get(), &destination, image.pixels.data(), image.pixels.size(), &layout, &extent);

    // A null descriptor makes the default view of the whole texture, its one mip level and layer.
    result.view = gpu::TextureView(wgpu().wgpuTextureCreateView(result.texture.get(), nullptr));

    // The clock set's layout and sampler are used only when both exist; a bind group made on that
    // layout fits the clock pipelines as it is.
    if (pipelines != nullptr && pipelines->texture_layout && pipelines->texture_sampler) {
        result.bind_group =
            create_texture_group(device, pipelines->texture_layout, result.view, pipelines->texture_sampler);
    } else {
        // Linear filtering and no label, the same description as the clock set's texture sampler.
        const gpu::Sampler sampler = create_sampler(device, gpu::no_text(), WGPUFilterMode_Linear);
        const gpu::BindGroupLayout layout_object = create_texture_layout(device);
        result.bind_group = create_texture_group(device, layout_object, result.view, sampler);
    }
    return result;
}

FadePipeline create_fade_pipeline(const gpu::Device& device, WGPUTextureFormat surface_format) {
    FadePipeline fade;
    const gpu::ShaderModule module = gpu::create_shader_module(device, "Fade Shader", gpu::shaders::fade_shader());
    // Group 0 holds two textures at bindings 0 and 1 and their sampler at 2; group 1 a fragment
    // uniform bound at a dynamic offset. The order of the layouts in the pipeline layout below
    // sets these group numbers.
    fade.digits_layout =
        create_layout(device, "Fade Digits Layout", {texture_entry(0), texture_entry(1), sampler_entry(2)});
    fade.uniform_layout =
        create_layout(device, "Fade Uniform Layout", {dynamic_uniform_entry(0, WGPUShaderStage_Fragment)});
    const gpu::PipelineLayout layout = gpu::create_pipeline_layout(
        device, "Fade Pipeline Layout", {fade.digits_layout.get(), fade.uniform_layout.get()});
    fade.pipeline = create_quad_pipeline(device, "Fade Pipeline", layout, module, surface_format);

    // The interface's default sampler: clamp to edge, nearest filtering, LOD 0 to 32.
    fade.sampler = create_sampler(device, string_view("Fade Sampler"), WGPUFilterMode_Nearest);
    return fade;
}

ClockPipelineObjects make_clock_pipelines(const gpu::Device& device, WGPUTextureFormat surface_format) {
    // Both pipelines share the texture layout as group 0; only the dynamic one adds the
    // vertex-stage transform uniform as group 1.
    ClockPipelineObjects set;
    const gpu::ShaderModule static_module =
        gpu::create_shader_module(device, "Static Shader", gpu::shaders::static_shader());
    const gpu::ShaderModule dynamic_module =
        gpu::create_shader_module(device, "Dynamic Shader", gpu::shaders::dynamic_shader());

    set.texture_layout = create_texture_layout(device);
    // This sampler and texture_layout are what make_texture reuses when the set is passed to an
    // upload.
    set.texture_sampler = create_sampler(device, gpu::no_text(), WGPUFilterMode_Linear);
    set.transform_layout =
        create_layout(device, "transform_bind_group_layout", {dynamic_uniform_entry(0, WGPUShaderStage_Vertex)});

    const gpu::PipelineLayout static_layout =
        gpu::create_pipeline_layout(device, "Static Pipeline Layout", {set.texture_layout.get()});
    const gpu::PipelineLayout dynamic_layout = gpu::create_pipeline_layout(
        device, "Dynamic Pipeline Layout", {set.texture_layout.get(), set.transform_layout.get()});

    set.static_pipeline = create_quad_pipeline(device, "Static Pipeline", static_layout, static_module, surface_format);
    set.dynamic_pipeline =
        create_quad_pipeline(device, "Dynamic Pipeline", dynamic_layout, dynamic_module, surface_format);

    // Both buffers are filled with their data at creation; the index buffer has no CopyDst usage,
    // so the queue cannot write it later.
    set.vertex_buffer = gpu::create_buffer(device, "Vertex Buffer", WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                           sizeof(kFullWindowQuad), kFullWindowQuad.data());
    set.index_buffer =
        gpu::create_buffer(device, "Index Buffer", WGPUBufferUsage_Index, sizeof(kQuadIndices), kQuadIndices.data());

    set.fade = create_fade_pipeline(device, surface_format);
    // The shader modules and pipeline layouts are released here; the pipelines hold what they
    // need.
    return set;
}

}  // namespace

ClockPipelines create_clock_pipelines(const gpu::Gpu& gpu, WGPUTextureFormat surface_format) {
    ClockPipelineObjects set;
    // run returns only after the work has run, here or on the device's thread, so set is filled
    // whenever it returns true; an exception thrown by the work is rethrown from run.
    const bool ran = gpu.device_thread->run([&] { set = make_clock_pipelines(gpu.device, surface_format); });
    if (!ran) {
        QV_WARN(kTarget, "Clock pipelines not made: the GPU device is gone");
        // An empty set, since the closed device thread ran nothing.
        return {};
    }
    // The device thread is kept together with the objects it made.
    return ClockPipelines(gpu.device_thread, std::move(set));
}

// The size is read from the texture itself, 0 when there is none.
std::uint32_t GpuTexture::width() const { return texture ? gpu::wgpu().wgpuTextureGetWidth(texture.get()) : 0; }

std::uint32_t GpuTexture::height() const { return texture ? gpu::wgpu().wgpuTextureGetHeight(texture.get()) : 0; }

FaceRegion GpuTexture::region() const {
    // With no texture the region is empty at the origin.
    if (!texture) return FaceRegion{0.0f, 0.0f, 0.0f, 0.0f};
    return drawn_region(painted, width(), height());
}

// Boxes the texels that have any nonzero byte, colour or alpha; right and bottom are exclusive. An
// image with no width, too few bytes for its size, or only zero bytes gives no box.
std::optional<TexelBox> painted_box(const RasterImage& image) {
    const std::size_t width = image.width;
    if (width == 0 || image.pixels.size() < 4 * width * image.height) return std::nullopt;
    std::optional<TexelBox> box;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + 4 * width * y;
        std::size_t first = 0;
        while (first < 4 * width && row[first] == 0) ++first;
        // A row of only zero bytes adds nothing to the box.
        if (first == 4 * width) continue;
        std::size_t last = 4 * width;
        while (row[last - 1] == 0) --last;
        // Bytes to texel columns: in a row with nonzero bytes 13 to 22, first is 13 and last 23,
        // so left is 13 / 4 = 3 and right is 22 / 4 + 1 = 6, covering texels 3 to 5.
        const auto left = static_cast<std::uint32_t>(first / 4);
        const auto right = static_cast<std::uint32_t>((last - 1) / 4 + 1);
        // Rows are scanned from the top, so the first painted row fixes top and each later one
        // moves bottom down to it.
        if (!box) {
            box = TexelBox{left, y, right, y + 1};
        } else {
            box->left = std::min(box->left, left);
            box->right = std::max(box->right, right);
            box->bottom = y + 1;
        }
    }
    return box;
}

TexelBox grown(const TexelBox& box, std::uint32_t margin, std::uint32_t width, std::uint32_t height) {
    // Widens the box by margin on each side, clamped to 0 and to width and height: a left of 2
    // with a margin of 5 becomes 0.
    return TexelBox{box.left > margin ? box.left - margin : 0, box.top > margin ? box.top - margin : 0,
                    std::min(width, box.right + margin), std::min(height, box.bottom + margin)};
}

FaceRegion drawn_region(const std::optional<TexelBox>& painted, std::uint32_t width, std::uint32_t height) {
    if (!painted || width == 0 || height == 0) return FaceRegion{0.0f, 0.0f, 0.0f, 0.0f};
    // For width 100 and columns 10 to 20 the region runs from 9 / 100 = 0.09 to 21 / 100 = 0.21; a
    // box touching column 0 starts at -0.01.
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // One texel more on each side, even beyond the texture: clamp to edge repeats its border.
    return FaceRegion{(static_cast<float>(painted->left) - 1.0f) / w, (static_cast<float>(painted->top) - 1.0f) / h,
                      (static_cast<float>(painted->right) + 1.0f) / w,
                      (static_cast<float>(painted->bottom) + 1.0f) / h};
}

GpuTexture upload_texture(const gpu::Device& device, const gpu::Queue& queue,
                          const std::shared_ptr<gpu::DeviceThread>& device_thread, const RasterImage& image,
                          std::string_view label) {
    GpuTextureObjects objects;
    // The box is found on the calling thread before the upload, from the same image.
    const std::optional<TexelBox> painted = painted_box(image);
    // run waits for the work, so image, label and objects captured by reference are still alive
    // when it runs on the device's thread; null pipelines give the texture its own layout and
    // sampler.
    const bool ran = device_thread->run([&] { objects = make_texture(device, queue, image, label, nullptr); });
    if (!ran) {
        QV_WARN(kTarget, "Texture {} not uploaded: the GPU device is gone", label);
        return {};
    }
    // Set after the run because the assignment inside replaces objects with a result whose painted
    // is unset.
    objects.painted = painted;
    return GpuTexture(device_thread, std::move(objects));
}

GpuTexture upload_texture(const gpu::Gpu& gpu, const RasterImage& image, std::string_view label) {
    return upload_texture(gpu.device, gpu.queue, gpu.device_thread, image, label);
}

GpuTexture upload_texture(const gpu::Device& device, const gpu::Queue& queue,
                          const std::shared_ptr<gpu::DeviceThread>& device_thread, const ClockPipelines& pipelines,
                          const RasterImage& image, std::string_view label) {
    GpuTextureObjects objects;
    const std::optional<TexelBox> painted = painted_box(image);
    // Passing the clock pipelines makes the bind group on their shared texture layout and sampler
    // instead of new ones.
    const bool ran = device_thread->run([&] { objects = make_texture(device, queue, image, label, &pipelines); });
    if (!ran) {
        QV_WARN(kTarget, "Texture {} not uploaded: the GPU device is gone", label);
        return {};
    }
    objects.painted = painted;
    return GpuTexture(device_thread, std::move(objects));
}

GpuTexture upload_texture(const gpu::Gpu& gpu, const ClockPipelines& pipelines, const RasterImage& image,
                          std::string_view label) {
    return upload_texture(gpu.device, gpu.queue, gpu.device_thread, pipelines, image, label);
}

}  // namespace quarvelin
