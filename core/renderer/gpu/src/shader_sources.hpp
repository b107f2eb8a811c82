// The WGSL texts of the shaders, embedded at build time from the .wgsl files beside this one.
#pragma once

#include <string_view>

namespace quarvelin::gpu::shaders {

std::string_view static_shader();
std::string_view dynamic_shader();
std::string_view fade_shader();

}  // namespace quarvelin::gpu::shaders
