#include "quarvelin/renderer/gpu/library.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "quarvelin/support/log.hpp"

namespace quarvelin::gpu {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::gpu";

WebGpuFunctions g_functions;

// The present counter for benchmarks: with QUARVELIN_PRESENT_COUNTER naming a file, every
// present adds one to the first 64-bit word of that file (mapped shared, so another
// process reads it while this one runs) and the first one writes its wall-clock time in
// nanoseconds since 1970 into the second word.
struct PresentCounter {
    std::atomic<std::uint64_t>* count = nullptr;
    std::atomic<std::uint64_t>* first_ns = nullptr;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

PresentCounter g_present_counter;
void (*g_real_present)(WGPUSurface) = nullptr;

void counted_present(WGPUSurface surface) {
    g_real_present(surface);
    if (g_present_counter.count->fetch_add(1, std::memory_order_relaxed) == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        g_present_counter.first_ns->store(
            static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec),
            std::memory_order_relaxed);
    }
}

void count_presents_if_asked(WebGpuFunctions& functions) {
    const char* path = std::getenv("QUARVELIN_PRESENT_COUNTER");
    if (path == nullptr || *path == '\0') return;
    const int file = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        QV_ERROR(kTarget, "Cannot open the present counter {}", path);
        return;
    }
    constexpr std::size_t kSize = 2 * sizeof(std::uint64_t);
    void* words =
        ftruncate(file, kSize) == 0 ? mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0) : MAP_FAILED;
    close(file);
    if (words == MAP_FAILED) {
        QV_ERROR(kTarget, "Cannot map the present counter {}", path);
        return;
    }
    // The mapping stays for the life of the process; the file starts zeroed.
    auto* slots = static_cast<std::atomic<std::uint64_t>*>(words);
    g_present_counter =
        PresentCounter{new (&slots[0]) std::atomic<std::uint64_t>(0), new (&slots[1]) std::atomic<std::uint64_t>(0)};
    g_real_present = functions.wgpuSurfacePresent;
    functions.wgpuSurfacePresent = counted_present;
}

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
    count_presents_if_asked(functions);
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
