// Makers of buffers and of the bind group of a uniform buffer. Call them on the device's
// thread (DeviceThread::run), like every maker of GPU objects.
#pragma once

#include <cstddef>
#include <string_view>

#include "quarvelin/renderer/gpu/handles.hpp"

namespace quarvelin::gpu {

// A buffer of `size` bytes; with `contents`, created holding them.
Buffer create_buffer(const Device& device, std::string_view label, WGPUBufferUsage usage, std::size_t size,
                     const void* contents = nullptr);

// A bind group of the whole buffer at binding 0 of `layout`.
BindGroup create_uniform_bind_group(const Device& device, std::string_view label, const BindGroupLayout& layout,
                                    const Buffer& buffer, std::size_t size);

}  // namespace quarvelin::gpu
