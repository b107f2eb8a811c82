/*
 * Turns the badge PNG into one textured quad laid over the window. prepare decodes the PNG, sizes
 * it with badge_layout from the window and the face box height, scales it onto a canvas of that
 * size, and then makes the texture and a vertex buffer in window pixels on the device's thread.
 * render binds both and draws the quad, while update has nothing to do because the badge never
 * changes. The layout used by the last successful prepare stays readable through layout().
 */
#include "quarvelin/renderer/svg/element/badge.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "device_link.hpp"
#include "quarvelin/renderer/gpu/buffers.hpp"
#include "quarvelin/renderer/svg/element/glyph.hpp"
#include "quarvelin/support/numbers.hpp"
#include "quarvelin/svg/canvas.hpp"

namespace quarvelin {

namespace {

std::uint32_t rounded_unsigned(float value) {
    return saturate_cast<std::uint32_t>(round_half_away(static_cast<double>(value)));
}

float rounded(float value) { return static_cast<float>(round_half_away(static_cast<double>(value))); }

}  // namespace

// The height is 1.9% of the window's shorter side, and the width keeps the image's aspect ratio.
// Example: window 1000x800, box_height 700, image 200x50 gives height round(15.2) = 15 and width
// round(200*15/50) = 60. x = round(940/2) = 470, so the badge is centred across the window. The
// strip below the box is 100 px, so y = round(800 - 25 - 7.5) = 768, which puts the badge's middle
// a quarter of the strip up from the bottom edge.
BadgeLayout badge_layout(PixelSize window, std::uint32_t box_height, PixelSize image) {
    const auto w_window = static_cast<float>(window.width);
    const auto h_window = static_cast<float>(window.height);
    BadgeLayout layout;
    layout.height = std::max(1u, rounded_unsigned(std::min(w_window, h_window) * 0.019f));
    const auto h = static_cast<float>(layout.height);
    const std::uint32_t width =
        rounded_unsigned(static_cast<float>(image.width) * h / static_cast<float>(image.height));
    layout.x = rounded((w_window - static_cast<float>(width)) * 0.5f);
    // When the box is at least as tall as the window, strip is 0 and the badge's middle lies on
    // the bottom edge.
    const float strip = std::max(0.0f, h_window - static_cast<float>(box_height));
    layout.y = rounded(h_window - strip * 0.25f - 0.5f * h);
    layout.width = std::max(width, 1u);
    return layout;
}

struct BadgeObjects {
    gpu::Buffer vertex_buffer;
};

// Holds everything one successful prepare made; gpu_ stays null until then.
struct BadgeRenderer::Gpu {
    GpuTexture texture;
    gpu::DeviceBound<BadgeObjects> objects;
    BadgeLayout layout;
};

BadgeRenderer::BadgeRenderer() : png_(badge_png()) {}
BadgeRenderer::BadgeRenderer(std::string_view png) : png_(png) {}
BadgeRenderer::~BadgeRenderer() = default;

// Fails with "Badge does not load: ..." when decoding fails, and with "Badge has no size" when no
// canvas can be made. New objects go into `made` and replace gpu_ only after the device-thread
// work has run, so a failed call keeps the earlier badge.
Result<void> BadgeRenderer::prepare(const PrepareContext& context) {
    auto picture = decode_png(png_);
    if (!picture) return fail(fmt::format("Badge does not load: {}", picture.error()));
    const BadgeLayout layout =
        badge_layout(context.window_size, context.box_size.height, PixelSize{picture->width, picture->height});

    auto canvas = Canvas::create(layout.width, layout.height);
    if (!canvas) return fail("Badge has no size");
    // Separate x and y factors map the whole picture onto the layout box; a 200x50 picture into
    // 60x15 gives 0.3 for both.
    draw_image(*canvas, *picture, 0.0, 0.0, static_cast<double>(layout.width) / picture->width,
               static_cast<double>(layout.height) / picture->height, 1.0f);
    const RasterImage scaled = canvas->to_image();

    // The corners are window pixels, not face-quad coordinates, because the badge sits outside the
    // face.
    const auto quad = pixel_quad(layout.x, layout.y, layout.x + static_cast<float>(layout.width),
                                 layout.y + static_cast<float>(layout.height), context.window_size);
    const element_detail::DeviceLink link(context);
    auto made = std::make_unique<Gpu>();
    made->layout = layout;
    // `made` is captured by reference and filled on the device's thread, so its texture and buffer
    // are released there as well.
    auto ran = link.run([&] {
        made->texture = upload_texture(context.device, context.queue, context.device_thread, *context.pipelines, scaled,
                                       "Badge Texture");
        made->objects = link.bind(BadgeObjects{
            gpu::create_buffer(context.device, "Badge Vertices", WGPUBufferUsage_Vertex, sizeof(quad), quad.data())});
    });
    QV_TRY(ran);
    gpu_ = std::move(made);
    return {};
}

void BadgeRenderer::update(const gpu::Queue&, const ClockTime&) {}

void BadgeRenderer::render(WGPURenderPassEncoder pass, const ClockTime&) {
    // Before prepare, or when the upload gave no bind group, nothing is drawn. The six indices of
    // the caller's index buffer form the quad's two triangles.
    if (!gpu_ || !gpu_->texture.bind_group || !gpu_->objects.vertex_buffer) return;
    const auto& api = gpu::wgpu();
    api.wgpuRenderPassEncoderSetVertexBuffer(pass, 0, gpu_->objects.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
    api.wgpuRenderPassEncoderSetBindGroup(pass, 0, gpu_->texture.bind_group.get(), 0, nullptr);
    api.wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
}

std::optional<BadgeLayout> BadgeRenderer::layout() const {
    if (!gpu_) return std::nullopt;
    return gpu_->layout;
}

}  // namespace quarvelin
