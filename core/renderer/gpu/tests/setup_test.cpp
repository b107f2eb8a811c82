/*
 * Checks GPU set-up against a real device: the adapter and backend chosen, the device's features
 * and limits, and that the library's structures match the layout the code reads. It also covers
 * the error and device-loss callbacks feeding the log and counter, and the pure helpers that name
 * backends, turn Dawn messages into single log lines and parse the backend variable. The last test
 * walks adapters twice on one instance with standard error redirected. It shows refusals are
 * remembered in the shared AdapterRefusals and that Dawn's output reaches only the logger.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gpu_fixture.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin::gpu_test {
namespace {

using SetupTest = GpuTest;

// Only real hardware or driver backends pass; desktop OpenGL, Null and Undefined are each
// rejected, and the adapter must have a name.
TEST_F(SetupTest, TakesARealAdapterNeverTheNullBackend) {
    const gpu::AdapterDescription& adapter = gpu_->adapter_description;
    EXPECT_NE(adapter.backend, WGPUBackendType_Null);
    EXPECT_NE(adapter.backend, WGPUBackendType_OpenGL);
    EXPECT_NE(adapter.backend, WGPUBackendType_Undefined);
    EXPECT_TRUE(adapter.feature_level == WGPUFeatureLevel_Core ||
                adapter.feature_level == WGPUFeatureLevel_Compatibility);
    EXPECT_FALSE(adapter.name.empty());
}

// The texture limit is the adapter's, capped at 8192. An adapter offering 16384 gives 8192; one
// offering 4096 keeps 4096.
TEST_F(SetupTest, DeviceIsThreadSafeAndTakesTheTextureLimit) {
    const auto& api = gpu::wgpu();
    EXPECT_TRUE(api.wgpuDeviceHasFeature(gpu_->device.get(), WGPUFeatureName_ImplicitDeviceSynchronization));
    WGPULimits adapter_limits{};
    WGPULimits device_limits{};
    ASSERT_EQ(api.wgpuAdapterGetLimits(gpu_->adapter.get(), &adapter_limits), WGPUStatus_Success);
    ASSERT_EQ(api.wgpuDeviceGetLimits(gpu_->device.get(), &device_limits), WGPUStatus_Success);
    EXPECT_EQ(device_limits.maxTextureDimension2D, std::min<std::uint32_t>(8192, adapter_limits.maxTextureDimension2D));
    // Everything else keeps the defaults of WebGPU this program relies on.
    EXPECT_GE(device_limits.maxBindGroups, 4u);
    EXPECT_GE(device_limits.maxDynamicUniformBuffersPerPipelineLayout, 8u);
}

// The library writes these structures: nothing may land past their end, and the fields must
// read as sensible values at our offsets.
template <class T>
struct Guarded {
    // Placed before the guard, so a write that runs past sizeof(T) lands in the guard bytes.
    T value{};
    std::array<std::uint8_t, 64> guard;
    // Every guard byte starts as 0xA5, and guard_intact checks that all 64 still are.
    Guarded() { guard.fill(0xA5); }
    bool guard_intact() const {
        return std::all_of(guard.begin(), guard.end(), [](std::uint8_t b) { return b == 0xA5; });
    }
};

// The value checks are loose bounds that only hold if each field is read at the offset the library
// wrote it. A shifted layout would show up as a non-multiple of 1024 or as an alignment other than
// 256.
TEST_F(SetupTest, StructuresTheLibraryWritesMatchItsLayout) {
    const auto& api = gpu::wgpu();
    Guarded<WGPULimits> limits;
    ASSERT_EQ(api.wgpuDeviceGetLimits(gpu_->device.get(), &limits.value), WGPUStatus_Success);
    EXPECT_TRUE(limits.guard_intact());
    EXPECT_EQ(limits.value.maxTextureDimension2D % 1024, 0u);
    EXPECT_GE(limits.value.maxUniformBufferBindingSize, 16384u);
    EXPECT_EQ(limits.value.minUniformBufferOffsetAlignment, 256u);
    EXPECT_GE(limits.value.maxBufferSize, 1u << 26);
    EXPECT_GE(limits.value.maxColorAttachments, 4u);
    EXPECT_LE(limits.value.maxStorageTexturesInFragmentStage, 1024u);

    Guarded<WGPUAdapterInfo> info;
    ASSERT_EQ(api.wgpuAdapterGetInfo(gpu_->adapter.get(), &info.value), WGPUStatus_Success);
    EXPECT_TRUE(info.guard_intact());
    EXPECT_EQ(info.value.backendType, gpu_->adapter_description.backend);
    // Relies on the enum's numeric order, with DiscreteGPU first and Unknown last, so any valid
    // adapter type falls between them.
    EXPECT_GE(info.value.adapterType, WGPUAdapterType_DiscreteGPU);
    EXPECT_LE(info.value.adapterType, WGPUAdapterType_Unknown);
    const std::string_view device = gpu::to_string_view(info.value.device);
    // The adapter description's name is the device string, or the description string when the
    // device string is empty.
    EXPECT_EQ(device.empty() ? gpu::to_string_view(info.value.description) : device, gpu_->adapter_description.name);
    // Releases the strings the library allocated inside the info.
    api.wgpuAdapterInfoFreeMembers(info.value);
}

TEST_F(SetupTest, NamesBackendsAndAdapterTypesAsTheInterfaceDoes) {
    const struct {
        WGPUBackendType backend;
        const char* name;
    } backends[] = {{WGPUBackendType_Vulkan, "Vulkan"},
                    {WGPUBackendType_OpenGLES, "OpenGLES"},
                    {WGPUBackendType_Null, "Null"},
                    {WGPUBackendType_D3D12, "D3D12"}};
    for (const auto& c : backends) EXPECT_EQ(gpu::backend_name(c.backend), c.name);
    const struct {
        WGPUAdapterType type;
        const char* name;
    } types[] = {{WGPUAdapterType_DiscreteGPU, "DiscreteGPU"},
                 {WGPUAdapterType_CPU, "CPU"},
                 {WGPUAdapterType_Unknown, "Unknown"}};
    for (const auto& c : types) EXPECT_EQ(gpu::adapter_type_name(c.type), c.name);
}

TEST_F(SetupTest, AnUncapturedValidationErrorIsCountedAndLogged) {
    // Captures log lines at error level for the checks after the invalid texture.
    const testing::LogCapture log("error");
    const std::uint64_t before = gpu::uncaptured_error_count();

    // A texture of size zero is invalid.
    WGPUTextureDescriptor descriptor{};
    descriptor.label = gpu::string_view("Invalid Texture");
    descriptor.usage = WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {0, 0, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    const gpu::Texture texture(gpu::wgpu().wgpuDeviceCreateTexture(gpu_->device.get(), &descriptor));

    // The counter must already have risen by exactly one when creation returns; the check needs no
    // wait.
    EXPECT_EQ(gpu::uncaptured_error_count(), before + 1);
    expect_provoked_errors(1);
    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR quarvelin_core::renderer::gpu] GPU validation error:"), std::string::npos) << text;
    EXPECT_NE(text.find("Invalid Texture"), std::string::npos) << text;
}

TEST_F(SetupTest, QueueWaitReturnsOnceSubmittedWorkIsDone) {
    EXPECT_TRUE(gpu::wait_for_queue(gpu_->instance, gpu_->queue).has_value());
}

// Builds a second device on the shared instance and adapter so that forcing its loss leaves the
// fixture's device working. The inner block destroys it before the log is read, so anything logged
// while it is torn down is captured too.
TEST_F(SetupTest, ALostDeviceIsLoggedAndStopsForwardingWork) {
    const testing::LogCapture log("error");
    {
        auto made = gpu::create_gpu(gpu_->instance.share(),
                                    gpu::ChosenAdapter{gpu_->adapter.share(), gpu_->adapter_description});
        ASSERT_TRUE(made) << made.error();
        ASSERT_TRUE(made->device_thread);
        const bool forwarded = made->device_thread->forwards();
        // Only the OpenGL-family backends route device work through the device thread.
        EXPECT_EQ(forwarded, gpu_->adapter_description.backend == WGPUBackendType_OpenGLES ||
                                 gpu_->adapter_description.backend == WGPUBackendType_OpenGL);
        gpu::wgpu().wgpuDeviceForceLoss(made->device.get(), WGPUDeviceLostReason_Unknown,
                                        gpu::string_view("test loss"));
        // The callback may come on another thread; the wait lets the instance deliver it.
        (void)gpu::wait_for_queue(gpu_->instance, made->queue);
        EXPECT_FALSE(made->device_thread->forwards());
        // Work of other threads is refused, not left waiting.
        bool answer = true;
        std::thread([&] { answer = made->device_thread->run([] {}); }).join();
        // After loss, run from another thread returns false if the thread forwarded work.
        // Otherwise it returns true, matching what the device did before.
        EXPECT_EQ(answer, !forwarded);
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR quarvelin_core::renderer::gpu] GPU device lost:"), std::string::npos) << text;
}

// Newlines with the indentation around them become single spaces, outer whitespace is trimmed, and
// a message of only newlines leaves empty text. Warning maps to Warn, Error to Error, and Info and
// Verbose both to Debug.
TEST(DawnMessageTest, IsLoggedOnOneLineAtALevelThatFits) {
    const struct {
        WGPULoggingType type;
        const char* message;
        log::Level level;
        const char* text;
    } cases[] = {
        {WGPULoggingType_Warning,
         "Vulkan shaderUniform*ArrayDynamicIndexing required.\n - While initializing adapter (backend=Vulkan)\n"
         "    at InitializeImpl (PhysicalDeviceVk.cpp:211)\n\n",
         log::Level::Warn,
         "Vulkan shaderUniform*ArrayDynamicIndexing required. - While initializing adapter (backend=Vulkan) at "
         "InitializeImpl (PhysicalDeviceVk.cpp:211)"},
        {WGPULoggingType_Error, "out of memory", log::Level::Error, "out of memory"},
        {WGPULoggingType_Info, "  some info \r\n", log::Level::Debug, "some info"},
        {WGPULoggingType_Verbose, "detail", log::Level::Debug, "detail"},
        {WGPULoggingType_Warning, "\n\n", log::Level::Warn, ""},
    };
    for (const auto& c : cases) {
        const gpu::DawnMessage line = gpu::dawn_message(c.type, c.message);
        EXPECT_EQ(line.level, c.level) << c.message;
        EXPECT_EQ(line.text, c.text);
    }
}

// Unset and empty both keep the usual order. Only the exact lower-case words are accepted:
// capitals, a trailing space and other backend names each give the same kind of error sentence.
TEST(BackendChoiceTest, TheVariablePicksOneBackendOrKeepsTheUsualOrder) {
    const std::vector<WGPUBackendType> usual{WGPUBackendType_Undefined, WGPUBackendType_Vulkan,
                                             WGPUBackendType_OpenGLES};
    const struct {
        const char* value;
        std::vector<WGPUBackendType> backends;
    } chosen[] = {
        {nullptr, usual}, {"", usual}, {"vulkan", {WGPUBackendType_Vulkan}}, {"gles", {WGPUBackendType_OpenGLES}}};
    for (const auto& c : chosen) {
        const auto backends = gpu::backends_to_try(c.value);
        ASSERT_TRUE(backends) << backends.error();
        EXPECT_EQ(*backends, c.backends) << (c.value ? c.value : "(unset)");
    }
    for (const char* wrong : {"Vulkan", "gl", "null", "metal", "vulkan "}) {
        const auto backends = gpu::backends_to_try(wrong);
        ASSERT_FALSE(backends) << wrong;
        EXPECT_EQ(backends.error(),
                  std::string("QUARVELIN_GPU_BACKEND=") + wrong + " names no backend (vulkan or gles)");
    }
}

// Standard error of this process, written to a file while the object lives.
class StderrCapture {
public:
    // Flushes first so output still buffered goes to the old stream. If no temporary file can be
    // made, standard error is left where it was, and finish returns empty text.
    StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
        std::fflush(stderr);
        if (file_ != nullptr) dup2(fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }
    // Restores standard error before reading so nothing written afterwards lands in the file. It
    // then reads from the start and closes the file.
    std::string finish() {
        restore();
        std::string text;
        if (file_ == nullptr) return text;
        std::rewind(file_);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, got);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    // Setting saved_ to −1 makes a second call do nothing, so the destructor after finish leaves
    // standard error alone.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

// A second walk on the same instance asks again for nothing the first was refused, and
// Dawn's messages of both walks go to the log, none to standard error.
TEST_F(SetupTest, ASecondWalkSkipsTheRefusalsAndDawnSpeaksThroughTheLog) {
    // Debug level is needed because the taken-adapter lines are logged at DEBUG.
    const testing::LogCapture log("debug");
    StderrCapture error_stream;
    auto instance = gpu::create_instance();
    ASSERT_TRUE(instance) << instance.error();
    // One AdapterRefusals shared by both walks is what lets the second skip what the first was
    // refused.
    gpu::AdapterRefusals refusals;
    auto first = gpu::request_adapter(*instance, nullptr, &refusals);
    ASSERT_TRUE(first) << first.error();
    const auto refused_first = refusals.attempts;
    // Log lines with an index below this count were written during the first walk.
    const std::size_t lines_first = log.lines().size();

    auto second = gpu::request_adapter(*instance, nullptr, &refusals);
    ASSERT_TRUE(second) << second.error();
    // Finished before the assertions so that failure messages reach the real standard error.
    const std::string written = error_stream.finish();

    // Unchanged attempts mean the second walk recorded no new refusal.
    EXPECT_EQ(refusals.attempts, refused_first);
    EXPECT_EQ(second->description.backend, first->description.backend);
    EXPECT_EQ(second->description.feature_level, first->description.feature_level);
    const std::vector<std::string> lines = log.lines();
    std::size_t refused_lines = 0;
    std::size_t taken_lines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("] GPU adapter refused (") != std::string::npos) {
            // A refusal line at or after lines_first would mean the second walk asked again.
            EXPECT_LT(i, lines_first) << "asked again: " << lines[i];
            ++refused_lines;
        }
        if (lines[i].find("] GPU adapter taken (") != std::string::npos) {
            EXPECT_EQ(lines[i].rfind("DEBUG ", 0), 0u) << lines[i];
            ++taken_lines;
        }
    }
    EXPECT_EQ(refused_lines, refused_first.size());
    // One taken line per walk.
    EXPECT_EQ(taken_lines, 2u);
    // Whatever Dawn had to say came through the logger.
    EXPECT_EQ(written.find("Warning:"), std::string::npos) << written;
    EXPECT_EQ(written.find(" - While "), std::string::npos) << written;
    for (const std::string& line : lines) {
        if (line.find("] Dawn: ") != std::string::npos) {
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace quarvelin::gpu_test
