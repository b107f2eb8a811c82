// Run-time loading of the WebGPU library (Dawn's libwebgpu_wrapper.so). The build copies the
// library beside each program that draws on the GPU; it is looked up there first, then by
// the system's usual library search.
//
// For benchmarks: with the environment variable QUARVELIN_PRESENT_COUNTER naming a file, the
// table's wgpuSurfacePresent also counts every present in that file (two little-endian 64-bit
// words, mapped shared: the count, and the wall-clock time of the first present in
// nanoseconds since 1970), which another process can read while this one runs.
#pragma once

#include <string>

#include "quarvelin/renderer/gpu/webgpu.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::gpu {

// The table of the library's functions, one pointer per function of webgpu.hpp.
struct WebGpuFunctions {
#define QUARVELIN_WEBGPU_MEMBER(ret, name, params) ret(*name) params = nullptr;
    QUARVELIN_WEBGPU_FUNCTIONS(QUARVELIN_WEBGPU_MEMBER)
#undef QUARVELIN_WEBGPU_MEMBER
};

// File name of the library.
inline constexpr const char* kWebGpuLibraryName = "libwebgpu_wrapper.so";

// Opens the library once per process and resolves every function; later calls return the
// same answer. Safe to call from any thread. Fails with a sentence naming what is missing.
Result<const WebGpuFunctions*> load_webgpu();

// The loaded table. Only valid after load_webgpu() succeeded (every GPU object of this layer
// exists only after that).
const WebGpuFunctions& wgpu();

}  // namespace quarvelin::gpu
