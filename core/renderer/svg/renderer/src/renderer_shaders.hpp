// The WGSL texts of the crossfade and dim passes, embedded at build time from src/shaders.
#pragma once

#include <string_view>

namespace quarvelin::shaders {

std::string_view crossfade_shader();
std::string_view dim_shader();

}  // namespace quarvelin::shaders
