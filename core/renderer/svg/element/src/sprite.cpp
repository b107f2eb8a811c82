#include "quarvelin/renderer/svg/element/sprite.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "crop.hpp"
#include "device_link.hpp"
#include "quarvelin/renderer/gpu/buffers.hpp"
#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/element/hand.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/support/numbers.hpp"

namespace quarvelin {

namespace {
constexpr const char* kTarget = "quarvelin_core::renderer::svg::element::sprite";
// Frame images held at most before they are uploaded (a face-sized 1920 x 1080 frame is 8 MB
// before it is cut to its painted box).
constexpr std::size_t kBatchBytes = std::size_t{64} << 20;
// The maps of the frames lie this far apart in their buffer: the offset alignment every
// WebGPU device allows for uniform buffers.
constexpr std::uint32_t kUniformStride = 256;
static_assert(sizeof(TransformUniform) <= kUniformStride);

constexpr TransformUniform kIdentityUniform{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};

}  // namespace

struct SpriteObjects {
    gpu::Buffer transform_buffer;
    gpu::BindGroup transform_bind_group;
};

struct SpriteRenderer::Gpu {
    gpu::DeviceBound<SpriteObjects> objects;
};

std::uint32_t frame_index(float value, std::uint32_t last) {
    return std::min(last, saturate_cast<std::uint32_t>(static_cast<double>(value)));
}

SpriteRenderer::SpriteRenderer(ClockElement element) : element_(std::move(element)) {
    if (const auto* sprite = std::get_if<Sprite>(&element_.transform)) {
        value_ = sprite->value_expr;
        frames_ = sprite->frames;
    }
}

SpriteRenderer::~SpriteRenderer() = default;

Result<void> SpriteRenderer::prepare(const PrepareContext& context) {
    QV_DEBUG(kTarget, "Preparing sprite textures for element '{}'...", element_.id);
    auto count = find_frames(context.svg_text, frames_);
    QV_TRY(count);

    // Frames are rasterised here, on the worker; their uploads go to the device's thread in
    // one call, or in a few when the images held at once would grow beyond kBatchBytes.
    const element_detail::DeviceLink link(context);
    std::vector<GpuTexture> textures;
    textures.reserve(*count);
    std::vector<RasterImage> batch;
    std::size_t batch_bytes = 0;
    std::vector<TexelBox> boxes;
    std::vector<FaceRegion> regions;
    boxes.reserve(*count);
    regions.reserve(*count);
    std::uint32_t canvas_width = 0;
    std::uint32_t canvas_height = 0;
    const auto upload_batch = [&]() -> Result<void> {
        const std::size_t first = textures.size();
        auto ran = link.run([&] {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                textures.push_back(upload_texture(context.device, context.queue, context.device_thread,
                                                  *context.pipelines, batch[i],
                                                  fmt::format("{} Sprite {} Texture", element_.id, first + i)));
            }
        });
        batch.clear();
        batch_bytes = 0;
        return ran;
    };
    // The frames are drawn alone from one document of the drawing where that can be, not
    // one each when every frame sits in a group of its own.
    std::vector<std::string> frame_ids;
    frame_ids.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) frame_ids.push_back(fmt::format("{}_{}", frames_, i));
    context.tree.isolate_together(frame_ids);
    for (std::uint32_t i = 0; i < *count; ++i) {
        QV_DEBUG(kTarget, "  Rendering sprite texture for digit {}", i);
        auto image =
            rasterize_element_in_place(context.tree, frame_ids[i], context.box_size.width, context.box_size.height);
        if (!image) return fail(fmt::format("Failed to create sprite texture for digit {}: {}", i, image.error()));
        // Only the painted box is kept, with a transparent texel round it where the canvas goes
        // on: sampled at its edge, the cut texture gives what the whole one gave there.
        canvas_width = image->width;
        canvas_height = image->height;
        const auto painted = painted_box(*image);
        const TexelBox box = painted ? grown(*painted, 1, image->width, image->height) : TexelBox{0, 0, 1, 1};
        boxes.push_back(box);
        regions.push_back(drawn_region(painted, image->width, image->height));
        RasterImage part = element_detail::cropped(*image, box);
        batch_bytes += part.pixels.size();
        batch.push_back(std::move(part));
        if (batch_bytes >= kBatchBytes) {
            auto uploaded = upload_batch();
            QV_TRY(uploaded);
        }
    }
    if (!batch.empty()) {
        auto uploaded = upload_batch();
        QV_TRY(uploaded);
    }
    // The map of each frame's cut texture, one after another in a buffer; the draw picks its
    // frame's by the bind group's offset.
    std::vector<std::byte> maps(std::size_t{kUniformStride} * std::max<std::size_t>(boxes.size(), 1));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const TransformUniform map = cropped_uniform(kIdentityUniform, boxes[i], canvas_width, canvas_height);
        std::memcpy(maps.data() + i * kUniformStride, &map, sizeof(map));
    }
    auto made = std::make_unique<Gpu>();
    auto ran = link.run([&] {
        SpriteObjects objects;
        objects.transform_buffer =
            gpu::create_buffer(context.device, fmt::format("{} Sprite Transform Buffer", element_.id),
                               WGPUBufferUsage_Uniform, maps.size(), maps.data());
        objects.transform_bind_group = gpu::create_uniform_bind_group(
            context.device, fmt::format("{} Sprite Transform Bind Group", element_.id),
            context.pipelines->transform_layout, objects.transform_buffer, sizeof(TransformUniform));
        made->objects = link.bind(std::move(objects));
    });
    QV_TRY(ran);
    textures_ = std::move(textures);
    boxes_ = std::move(boxes);
    regions_ = std::move(regions);
    gpu_ = std::move(made);
    QV_DEBUG(kTarget, "  All sprite textures created successfully");
    return {};
}

void SpriteRenderer::update(const gpu::Queue&, const ClockTime& time) {
    if (!value_) return;
    const std::uint32_t last = textures_.empty() ? 0 : static_cast<std::uint32_t>(textures_.size() - 1);
    current_ = frame_index(value_->number_at(time), last);
}

std::optional<FaceRegion> SpriteRenderer::draw_region() const {
    if (current_ >= textures_.size() || !textures_[current_].texture) return FaceRegion{0.0f, 0.0f, 0.0f, 0.0f};
    return regions_[current_];
}

void SpriteRenderer::render(WGPURenderPassEncoder pass, const ClockTime&) {
    if (current_ >= textures_.size() || !textures_[current_].bind_group) return;
    if (!gpu_ || !gpu_->objects.transform_bind_group) return;
    const auto& api = gpu::wgpu();
    const std::uint32_t offset = current_ * kUniformStride;
    api.wgpuRenderPassEncoderSetBindGroup(pass, 0, textures_[current_].bind_group.get(), 0, nullptr);
    api.wgpuRenderPassEncoderSetBindGroup(pass, 1, gpu_->objects.transform_bind_group.get(), 1, &offset);
    api.wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
}

}  // namespace quarvelin
