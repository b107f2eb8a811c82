# Turns files into a C++ source defining a function that returns their bytes one after the
# other (no terminating zero is counted):
#   cmake -DINPUTS=<file>[|<file>...] -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DFUNCTION=<name>
#         [-DHEADER=<header to include>] -P embed.cmake
# The function is `std::string_view <ns>::<name>()`.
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
set(include_line "")
if(HEADER)
  set(include_line "#include \"${HEADER}\"\n")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_names} by embed.cmake; do not edit.
${include_line}#include <cstddef>
#include <string_view>

namespace ${NAMESPACE} {
namespace {
const unsigned char kBytes[] = {
    ${bytes}0x00};
constexpr std::size_t kSize = ${byte_count};
}  // namespace

std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(kBytes), kSize}; }

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
