/*
 * Creates offscreen colour targets and copies a texture's texels back to the CPU.
 * TextureReadback::read copies the texture into a map-readable buffer whose rows are padded to 256
 * bytes, submits the copy, maps the buffer, waits on the mapping through the instance, hands the
 * padded rows to a callback and unmaps. The buffer is kept for the next read of the same size and
 * dropped by reset() when anything goes wrong. read_texture uses a one-off readback to build a
 * tightly packed RasterImage. Every size here assumes four bytes per texel.
 */
#include "quarvelin/renderer/gpu/offscreen.hpp"

#include <cstring>
#include <memory>

#include "callback_state.hpp"
#include "quarvelin/renderer/gpu/commands.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"

namespace quarvelin::gpu {

namespace {

// Rows of a texture copied into a buffer start at multiples of 256 bytes.
std::uint32_t padded_row_bytes(std::uint32_t width) { return (4 * width + 255) / 256 * 256; }

}  // namespace

Texture create_offscreen_target(const Device& device, std::uint32_t width, std::uint32_t height,
                                WGPUTextureFormat format, std::string_view label) {
    WGPUTextureDescriptor descriptor{};
    descriptor.label = string_view(label);
    // Render attachment to draw into, copy source so TextureReadback can copy it out, and texture
    // binding so it can be sampled afterwards.
    descriptor.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {width, height, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    return Texture(wgpu().wgpuDeviceCreateTexture(device.get(), &descriptor));
}

Result<void> TextureReadback::read(const Instance& instance, const Device& device, const Queue& queue,
                                   WGPUTexture texture, const std::function<void(const MappedTexels&)>& use) {
    const std::uint32_t width = wgpu().wgpuTextureGetWidth(texture);
    const std::uint32_t height = wgpu().wgpuTextureGetHeight(texture);
    // For example a width of 100 texels is 400 bytes, padded to (400 + 255) / 256 * 256 = 512, so
    // the buffer holds 512 times the height.
    const std::uint32_t row_bytes = padded_row_bytes(width);
    const std::uint64_t size = std::uint64_t{row_bytes} * height;

    // A buffer is made on the first read, after reset(), or when the texture's size differs from
    // the last one; buffers_made_ counts how often that happened.
    if (!buffer_ || width != width_ || height != height_) {
        buffer_.reset();
        WGPUBufferDescriptor buffer_descriptor{};
        buffer_descriptor.label = string_view("Readback Buffer");
        buffer_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        buffer_descriptor.size = size;
        buffer_ = Buffer(wgpu().wgpuDeviceCreateBuffer(device.get(), &buffer_descriptor));
        width_ = width;
        height_ = height;
        ++buffers_made_;
    }

    const CommandEncoder encoder = create_encoder(device, "Readback Encoder");
    WGPUTexelCopyTextureInfo source{};
    source.texture = texture;
    source.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo destination{};
    destination.layout.offset = 0;
    destination.layout.bytesPerRow = row_bytes;
    destination.layout.rowsPerImage = height;
    destination.buffer = buffer_.get();
    const WGPUExtent3D extent{width, height, 1};
    wgpu().wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
    // The copy is submitted before the map is requested, so the mapping waits for the copy to
    // finish.
    submit(queue, encoder);

    struct Mapped {
        bool success = false;
    };
    // The callback writes its outcome into mapped, which it reaches through userdata1; success
    // stays false unless the status reports a successful mapping.
    auto mapped = std::make_shared<Mapped>();
    WGPUBufferMapCallbackInfo callback{};
    // WaitAnyOnly means the callback fires only from a wait on the returned future, which wait()
    // below does.
    callback.mode = WGPUCallbackMode_WaitAnyOnly;
    callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
        take_callback_reference<Mapped>(userdata)->success = status == WGPUMapAsyncStatus_Success;
    };
    callback.userdata1 = callback_reference(mapped);
    const WGPUFuture future =
        wgpu().wgpuBufferMapAsync(buffer_.get(), WGPUMapMode_Read, 0, static_cast<std::size_t>(size), callback);
    // A buffer whose mapping went wrong may be left mapped or pending: the next read makes a
    // new one.
    if (auto waited = wait(instance, future); !waited) {
        reset();
        return waited;
    }
    if (!mapped->success) {
        reset();
        return fail("the readback buffer cannot be mapped");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(
        wgpu().wgpuBufferGetConstMappedRange(buffer_.get(), 0, static_cast<std::size_t>(size)));
    if (bytes == nullptr) {
        reset();
        return fail("the readback buffer has no mapped range");
    }
    // The callback sees rows row_bytes apart, padding included, and only while the buffer is
    // mapped; the range is unmapped right after it returns, so the pointer must not be kept.
    use(MappedTexels{bytes, width, height, row_bytes});
    wgpu().wgpuBufferUnmap(buffer_.get());
    return {};
}

// Drops the buffer and forgets its size, so the next read makes a new one.
void TextureReadback::reset() {
    buffer_.reset();
    width_ = 0;
    height_ = 0;
}

Result<RasterImage> read_texture(const Instance& instance, const Device& device, const Queue& queue,
                                 WGPUTexture texture) {
    RasterImage image;
    TextureReadback readback;
    auto read = readback.read(instance, device, queue, texture, [&image](const MappedTexels& texels) {
        // Drops each row's padding: for a width of 100 it copies 400 of every 512 bytes.
        const std::size_t row_bytes = std::size_t{4} * texels.width;
        image.width = texels.width;
        image.height = texels.height;
        image.pixels.resize(row_bytes * texels.height);
        for (std::uint32_t row = 0; row < texels.height; ++row) {
            std::memcpy(image.pixels.data() + std::size_t{row} * row_bytes, texels.rows + row * texels.row_bytes,
                        row_bytes);
        }
    });
    QV_TRY(read);
    return image;
}

}  // namespace quarvelin::gpu
