#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>

#include "gpu_fixture.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin::gpu_test {
namespace {

using SetupTest = GpuTest;

TEST_F(SetupTest, TakesARealAdapterNeverTheNullBackend) {
    const gpu::AdapterDescription& adapter = gpu_->adapter_description;
    EXPECT_NE(adapter.backend, WGPUBackendType_Null);
    EXPECT_NE(adapter.backend, WGPUBackendType_OpenGL);
    EXPECT_NE(adapter.backend, WGPUBackendType_Undefined);
    EXPECT_TRUE(adapter.feature_level == WGPUFeatureLevel_Core ||
                adapter.feature_level == WGPUFeatureLevel_Compatibility);
    EXPECT_FALSE(adapter.name.empty());
}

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
    T value{};
    std::array<std::uint8_t, 64> guard;
    Guarded() { guard.fill(0xA5); }
    bool guard_intact() const {
        return std::all_of(guard.begin(), guard.end(), [](std::uint8_t b) { return b == 0xA5; });
    }
};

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
    EXPECT_GE(info.value.adapterType, WGPUAdapterType_DiscreteGPU);
    EXPECT_LE(info.value.adapterType, WGPUAdapterType_Unknown);
    const std::string_view device = gpu::to_string_view(info.value.device);
    EXPECT_EQ(device.empty() ? gpu::to_string_view(info.value.description) : device, gpu_->adapter_description.name);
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

    EXPECT_EQ(gpu::uncaptured_error_count(), before + 1);
    expect_provoked_errors(1);
    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR quarvelin_core::renderer::gpu] GPU validation error:"), std::string::npos) << text;
    EXPECT_NE(text.find("Invalid Texture"), std::string::npos) << text;
}

TEST_F(SetupTest, QueueWaitReturnsOnceSubmittedWorkIsDone) {
    EXPECT_TRUE(gpu::wait_for_queue(gpu_->instance, gpu_->queue).has_value());
}

TEST_F(SetupTest, ALostDeviceIsLoggedAndStopsForwardingWork) {
    const testing::LogCapture log("error");
    {
        auto made = gpu::create_gpu(gpu_->instance.share(),
                                    gpu::ChosenAdapter{gpu_->adapter.share(), gpu_->adapter_description});
        ASSERT_TRUE(made) << made.error();
        ASSERT_TRUE(made->device_thread);
        const bool forwarded = made->device_thread->forwards();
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
        EXPECT_EQ(answer, !forwarded);
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("ERROR quarvelin_core::renderer::gpu] GPU device lost:"), std::string::npos) << text;
}

}  // namespace
}  // namespace quarvelin::gpu_test
