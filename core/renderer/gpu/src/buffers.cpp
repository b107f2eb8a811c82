/*
 * Creates GPU buffers, optionally filled with initial bytes, and bind groups that expose one
 * buffer at binding zero, through the wgpu() function table, returning wrapper objects.
 */
#include "quarvelin/renderer/gpu/buffers.hpp"

#include <cstring>

namespace quarvelin::gpu {

Buffer create_buffer(const Device& device, std::string_view label, WGPUBufferUsage usage, std::size_t size,
                     const void* contents) {
    const auto& api = wgpu();
    WGPUBufferDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.usage = usage;
    descriptor.size = size;
    // Passing contents makes the buffer start mapped so the bytes can be copied in directly;
    // contents must then point to at least size bytes.
    descriptor.mappedAtCreation = contents != nullptr ? 1 : 0;
    Buffer buffer(api.wgpuDeviceCreateBuffer(device.get(), &descriptor));
    if (contents != nullptr) {
        // A null mapped range skips the copy, but unmap still runs either way.
        if (void* mapped = api.wgpuBufferGetMappedRange(buffer.get(), 0, size)) std::memcpy(mapped, contents, size);
        api.wgpuBufferUnmap(buffer.get());
    }
    return buffer;
}

BindGroup create_uniform_bind_group(const Device& device, std::string_view label, const BindGroupLayout& layout,
                                    const Buffer& buffer, std::size_t size) {
    WGPUBindGroupEntry entry{};
    entry.binding = 0;
    entry.buffer = buffer.get();
    entry.offset = 0;
    entry.size = size;
    WGPUBindGroupDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.layout = layout.get();
    descriptor.entryCount = 1;
    descriptor.entries = &entry;
    return BindGroup(wgpu().wgpuDeviceCreateBindGroup(device.get(), &descriptor));
}

}  // namespace quarvelin::gpu
