#include "quarvelin/renderer/gpu/offscreen.hpp"

#include <cstring>
#include <memory>

#include "callback_state.hpp"
#include "quarvelin/renderer/gpu/commands.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"

namespace quarvelin::gpu {

Texture create_offscreen_target(const Device& device, std::uint32_t width, std::uint32_t height,
                                WGPUTextureFormat format, std::string_view label) {
    WGPUTextureDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {width, height, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    return Texture(wgpu().wgpuDeviceCreateTexture(device.get(), &descriptor));
}

Result<RasterImage> read_texture(const Instance& instance, const Device& device, const Queue& queue,
                                 WGPUTexture texture) {
    const std::uint32_t width = wgpu().wgpuTextureGetWidth(texture);
    const std::uint32_t height = wgpu().wgpuTextureGetHeight(texture);
    const std::uint32_t row_bytes = 4 * width;
    const std::uint32_t padded_row_bytes = (row_bytes + 255) / 256 * 256;
    const std::uint64_t size = std::uint64_t{padded_row_bytes} * height;

    WGPUBufferDescriptor buffer_descriptor{};
    buffer_descriptor.label = string_view("Readback Buffer");
    buffer_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    buffer_descriptor.size = size;
    const Buffer buffer(wgpu().wgpuDeviceCreateBuffer(device.get(), &buffer_descriptor));

    const CommandEncoder encoder = create_encoder(device, "Readback Encoder");
    WGPUTexelCopyTextureInfo source{};
    source.texture = texture;
    source.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo destination{};
    destination.layout.offset = 0;
    destination.layout.bytesPerRow = padded_row_bytes;
    destination.layout.rowsPerImage = height;
    destination.buffer = buffer.get();
    const WGPUExtent3D extent{width, height, 1};
    wgpu().wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
    submit(queue, encoder);

    struct Mapped {
        bool success = false;
    };
    auto mapped = std::make_shared<Mapped>();
    WGPUBufferMapCallbackInfo callback{};
    callback.mode = WGPUCallbackMode_WaitAnyOnly;
    callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
        take_callback_reference<Mapped>(userdata)->success = status == WGPUMapAsyncStatus_Success;
    };
    callback.userdata1 = callback_reference(mapped);
    const WGPUFuture future =
        wgpu().wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, static_cast<std::size_t>(size), callback);
    auto waited = wait(instance, future);
    QV_TRY(waited);
    if (!mapped->success) return fail("the readback buffer cannot be mapped");

    const auto* bytes = static_cast<const std::uint8_t*>(
        wgpu().wgpuBufferGetConstMappedRange(buffer.get(), 0, static_cast<std::size_t>(size)));
    if (bytes == nullptr) return fail("the readback buffer has no mapped range");
    RasterImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t{row_bytes} * height);
    for (std::uint32_t row = 0; row < height; ++row) {
        std::memcpy(image.pixels.data() + std::size_t{row} * row_bytes, bytes + std::size_t{row} * padded_row_bytes,
                    row_bytes);
    }
    wgpu().wgpuBufferUnmap(buffer.get());
    return image;
}

}  // namespace quarvelin::gpu
