#include "gpu_objects.hpp"

#include <cstring>

namespace quarvelin::element_detail {

gpu::Buffer create_buffer(const gpu::Device& device, std::string_view label, WGPUBufferUsage usage, std::size_t size,
                          const void* contents) {
    const auto& api = gpu::wgpu();
    WGPUBufferDescriptor descriptor{};
    descriptor.label = gpu::string_view(label);
    descriptor.usage = usage;
    descriptor.size = size;
    descriptor.mappedAtCreation = contents != nullptr ? 1 : 0;
    gpu::Buffer buffer(api.wgpuDeviceCreateBuffer(device.get(), &descriptor));
    if (contents != nullptr) {
        if (void* mapped = api.wgpuBufferGetMappedRange(buffer.get(), 0, size)) std::memcpy(mapped, contents, size);
        api.wgpuBufferUnmap(buffer.get());
    }
    return buffer;
}

gpu::BindGroup create_uniform_bind_group(const gpu::Device& device, std::string_view label,
                                         const gpu::BindGroupLayout& layout, const gpu::Buffer& buffer,
                                         std::size_t size) {
    WGPUBindGroupEntry entry{};
    entry.binding = 0;
    entry.buffer = buffer.get();
    entry.offset = 0;
    entry.size = size;
    WGPUBindGroupDescriptor descriptor{};
    descriptor.label = gpu::string_view(label);
    descriptor.layout = layout.get();
    descriptor.entryCount = 1;
    descriptor.entries = &entry;
    return gpu::BindGroup(gpu::wgpu().wgpuDeviceCreateBindGroup(device.get(), &descriptor));
}

}  // namespace quarvelin::element_detail
