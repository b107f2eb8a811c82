#include "quarvelin/renderer/gpu/library.hpp"

#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "quarvelin/support/log.hpp"

namespace quarvelin::gpu {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::gpu";

WebGpuFunctions g_functions;

// The folder of the running program, with a trailing slash; empty when unknown.
std::string program_folder() {
    std::vector<char> path(PATH_MAX + 1, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), PATH_MAX);
    if (length <= 0) return {};
    std::string text(path.data(), static_cast<std::size_t>(length));
    const auto slash = text.rfind('/');
    if (slash == std::string::npos) return {};
    return text.substr(0, slash + 1);
}

Result<const WebGpuFunctions*> open_library() {
    std::vector<std::string> candidates;
    const std::string folder = program_folder();
    if (!folder.empty()) candidates.push_back(folder + kWebGpuLibraryName);
    candidates.emplace_back(kWebGpuLibraryName);

    void* handle = nullptr;
    std::string reasons;
    std::string opened;
    for (const auto& candidate : candidates) {
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            opened = candidate;
            break;
        }
        const char* reason = dlerror();
        if (!reasons.empty()) reasons += "; ";
        reasons += reason != nullptr ? reason : candidate;
    }
    if (handle == nullptr) {
        return fail(fmt::format("The WebGPU library {} cannot be loaded: {}", kWebGpuLibraryName, reasons));
    }

    WebGpuFunctions functions;
    std::string missing;
#define QUARVELIN_WEBGPU_RESOLVE(ret, name, params)                         \
    functions.name = reinterpret_cast<ret(*) params>(dlsym(handle, #name)); \
    if (functions.name == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(#name);
    QUARVELIN_WEBGPU_FUNCTIONS(QUARVELIN_WEBGPU_RESOLVE)
#undef QUARVELIN_WEBGPU_RESOLVE
    if (!missing.empty()) {
        dlclose(handle);
        return fail(fmt::format("The WebGPU library {} lacks the functions {}", opened, missing));
    }
    // The library stays loaded for the life of the process.
    g_functions = functions;
    QV_DEBUG(kTarget, "WebGPU library loaded from {}", opened);
    return &g_functions;
}

}  // namespace

Result<const WebGpuFunctions*> load_webgpu() {
    static const Result<const WebGpuFunctions*> loaded = open_library();
    return loaded;
}

const WebGpuFunctions& wgpu() { return g_functions; }

}  // namespace quarvelin::gpu
