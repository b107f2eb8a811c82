# Turns text files into a C++ source defining a function that returns their texts one after
# the other:
#   cmake -DINPUTS=<file>[|<file>...] -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed_text.cmake
# The function is declared as `std::string_view quarvelin::gpu::shaders::<name>()`.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(content "")
set(input_names)
foreach(input IN LISTS inputs)
  file(READ "${input}" hex HEX)
  string(APPEND content "${hex}")
  get_filename_component(input_name "${input}" NAME)
  list(APPEND input_names "${input_name}")
endforeach()
list(JOIN input_names " and " input_names)
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_names} by embed_text.cmake; do not edit.
#include <cstddef>
#include <string_view>

namespace quarvelin::gpu::shaders {
namespace {
const unsigned char kText[] = {
    ${bytes}0x00};
constexpr std::size_t kSize = ${byte_count};
}  // namespace

std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(kText), kSize}; }

}  // namespace quarvelin::gpu::shaders
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
