// Small makers of the GPU objects the element renderers own. Call them on the device's
// thread (DeviceLink::run).
#pragma once

#include <cstddef>
#include <string_view>

#include "quarvelin/renderer/gpu/handles.hpp"

namespace quarvelin::element_detail {

// A buffer of `size` bytes; with `contents`, created holding them.
gpu::Buffer create_buffer(const gpu::Device& device, std::string_view label, WGPUBufferUsage usage, std::size_t size,
                          const void* contents = nullptr);

// A bind group of the whole buffer at binding 0 of `layout`.
gpu::BindGroup create_uniform_bind_group(const gpu::Device& device, std::string_view label,
                                         const gpu::BindGroupLayout& layout, const gpu::Buffer& buffer,
                                         std::size_t size);

}  // namespace quarvelin::element_detail
