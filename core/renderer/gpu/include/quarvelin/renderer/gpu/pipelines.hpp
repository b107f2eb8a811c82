// The GPU objects every drawing of a face shares: the static and dynamic render pipelines,
// the digit-fade pipeline, the full-window quad with its index buffer, the bind group layouts,
// the texture sampler and the one routine that turns a RasterImage into a sampled texture.
//
// A ClockPipelines set is made once per face and then only read, from any thread (shared
// through a shared_ptr); the only thing ever written later is the content of the quad vertex
// buffer, on the event-loop thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/support/raster_image.hpp"

namespace quarvelin {

// One vertex of a quad: clip-space position (z always 0) and texture coordinates, (0, 0) at
// the top-left of a texture. 20 bytes, shader locations 0 and 1.
struct QuadVertex {
    float position[3];
    float tex_coords[2];
};
static_assert(sizeof(QuadVertex) == 20);

// The full-window quad: bottom-left, bottom-right, top-right, top-left.
inline constexpr std::array<QuadVertex, 4> kFullWindowQuad{{
    {{-1.0f, -1.0f, 0.0f}, {0.0f, 1.0f}},
    {{1.0f, -1.0f, 0.0f}, {1.0f, 1.0f}},
    {{1.0f, 1.0f, 0.0f}, {1.0f, 0.0f}},
    {{-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f}},
}};

// The two counter-clockwise triangles of the quad.
inline constexpr std::array<std::uint16_t, 6> kQuadIndices{0, 1, 2, 0, 2, 3};

// The `Transform` uniform of the dynamic shader (group 1, binding 0): texture coordinates
// (s, t) = x_axis.xy * u + y_axis.xy * v + shift.xy. z and w are written 0 and ignored.
struct TransformUniform {
    float x_axis[4];
    float y_axis[4];
    float shift[4];
};
static_assert(sizeof(TransformUniform) == 48);

// The `Fade` uniform of the fade shader (group 1, binding 0): rectangles x, y, width, height
// in window pixels; progress is the share of the new digit.
struct FadeUniform {
    float from_rect[4];
    float to_rect[4];
    float progress;
    float padding[3];
};
static_assert(sizeof(FadeUniform) == 48);

// Pipeline indices (ElementRenderer::uses_dynamic_pipeline yields one of them).
inline constexpr std::uint32_t kStaticPipelineIndex = 0;
inline constexpr std::uint32_t kDynamicPipelineIndex = 1;

// The digit fade of the glyph renderer.
struct FadePipeline {
    gpu::RenderPipeline pipeline;         // "Fade Pipeline"
    gpu::BindGroupLayout digits_layout;   // "Fade Digits Layout": from, to, sampler
    gpu::BindGroupLayout uniform_layout;  // "Fade Uniform Layout": the Fade uniform
    gpu::Sampler sampler;                 // "Fade Sampler": the interface's default settings
};

// The objects of a ClockPipelines set.
struct ClockPipelineObjects {
    gpu::RenderPipeline static_pipeline;   // "Static Pipeline", index 0
    gpu::RenderPipeline dynamic_pipeline;  // "Dynamic Pipeline", index 1
    FadePipeline fade;
    gpu::Buffer vertex_buffer;              // "Vertex Buffer": four QuadVertex
    gpu::Buffer index_buffer;               // "Index Buffer": kQuadIndices
    gpu::BindGroupLayout transform_layout;  // "transform_bind_group_layout"
    gpu::BindGroupLayout texture_layout;    // "texture_bind_group_layout"
    gpu::Sampler texture_sampler;           // linear, clamp to edge: every texture of the set
};

// Shared by the workers: whichever thread lets go of it last, its objects are released on
// the device's thread (a DeviceBound, device_thread.hpp).
struct ClockPipelines : gpu::DeviceBound<ClockPipelineObjects> {
    using DeviceBound::DeviceBound;

    // 0: the static pipeline, 1: the dynamic one.
    const gpu::RenderPipeline& pipeline(std::uint32_t index) const {
        return index == kDynamicPipelineIndex ? dynamic_pipeline : static_pipeline;
    }
};

// Builds the set for colour targets of `surface_format`, on the device's thread. Never fails
// by itself; GPU validation errors go to the device's error callback.
ClockPipelines create_clock_pipelines(const gpu::Gpu& gpu, WGPUTextureFormat surface_format);

// A rectangle of texels: left and top the first inside, right and bottom the first outside.
struct TexelBox {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;

    std::uint32_t width() const { return right - left; }
    std::uint32_t height() const { return bottom - top; }
    friend bool operator==(const TexelBox&, const TexelBox&) = default;
};

// The smallest box holding every pixel that is not wholly transparent (any byte not 0); none
// when there is no such pixel. Outside it, the image adds nothing to what it is drawn over.
std::optional<TexelBox> painted_box(const RasterImage& image);

// The box grown by `margin` texels on each side, kept within width x height.
TexelBox grown(const TexelBox& box, std::uint32_t margin, std::uint32_t width, std::uint32_t height);

// A part of the face quad in its texture coordinates: (0, 0) its top-left corner, (1, 1) its
// bottom-right one. What a draw on the face quad can change lies inside such a region.
struct FaceRegion {
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;

    static FaceRegion whole() { return {}; }
    bool empty() const { return !(right > left && bottom > top); }
    friend bool operator==(const FaceRegion&, const FaceRegion&) = default;
};

// Where a texture of width x height stretched over the face quad can change anything when
// drawn with linear filtering: the painted box grown by one texel each side (a sample takes
// in its neighbour texels); an empty region when nothing is painted.
FaceRegion drawn_region(const std::optional<TexelBox>& painted, std::uint32_t width, std::uint32_t height);

// The objects of one sampled texture: the texture, its default view and its
// "texture_bind_group" (binding 0 the view, binding 1 a linear clamp-to-edge sampler) on a
// layout equal to "texture_bind_group_layout".
struct GpuTextureObjects {
    gpu::Texture texture;
    gpu::TextureView view;
    gpu::BindGroup bind_group;
    // The painted box of the uploaded image (painted_box), found before the upload.
    std::optional<TexelBox> painted;
};

// One sampled texture, as upload_texture makes it. An absent GpuTexture (no texture) is drawn
// as nothing. `region()` is where drawing it on the face quad can change anything. Dropped on any thread, its objects are released on the device's thread (a
// DeviceBound, device_thread.hpp).
struct GpuTexture : gpu::DeviceBound<GpuTextureObjects> {
    using DeviceBound::DeviceBound;

    std::uint32_t width() const;
    std::uint32_t height() const;
    FaceRegion region() const;
};

// Uploads the image's premultiplied RGBA8 pixels, unchanged, into a new texture labelled
// `label`. Safe on any thread that holds the device, the queue and the device's
// DeviceThread: the work runs on the device's thread (a worker waits for its next pump).
// When the device is gone first, the result is absent (and a warning is logged).
GpuTexture upload_texture(const gpu::Device& device, const gpu::Queue& queue,
                          const std::shared_ptr<gpu::DeviceThread>& device_thread, const RasterImage& image,
                          std::string_view label);
// The same with the device, queue and DeviceThread of `gpu`.
GpuTexture upload_texture(const gpu::Gpu& gpu, const RasterImage& image, std::string_view label);

// The same, the bind group made on the set's texture layout with its sampler: the texture
// makes no layout or sampler of its own. This is how the clock's textures are made.
GpuTexture upload_texture(const gpu::Device& device, const gpu::Queue& queue,
                          const std::shared_ptr<gpu::DeviceThread>& device_thread, const ClockPipelines& pipelines,
                          const RasterImage& image, std::string_view label);
GpuTexture upload_texture(const gpu::Gpu& gpu, const ClockPipelines& pipelines, const RasterImage& image,
                          std::string_view label);

}  // namespace quarvelin
