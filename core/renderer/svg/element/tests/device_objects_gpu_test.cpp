// The clock's textures share the bind group layout and the sampler of the pipeline set:
// preparing parts makes textures and bind groups, but no layout or sampler of its own.
#include <atomic>

#include "element_fixture.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "test_elements.hpp"

namespace quarvelin::element_test {
namespace {

// Counts the samplers and bind group layouts the device makes while it lives, by standing in
// for the two functions of the loaded table.
class CountedMakers {
public:
    CountedMakers() {
        auto& table = const_cast<gpu::WebGpuFunctions&>(gpu::wgpu());
        create_sampler_ = table.wgpuDeviceCreateSampler;
        create_layout_ = table.wgpuDeviceCreateBindGroupLayout;
        samplers = 0;
        layouts = 0;
        table.wgpuDeviceCreateSampler = [](WGPUDevice device, const WGPUSamplerDescriptor* descriptor) {
            ++samplers;
            return create_sampler_(device, descriptor);
        };
        table.wgpuDeviceCreateBindGroupLayout = [](WGPUDevice device, const WGPUBindGroupLayoutDescriptor* descriptor) {
            ++layouts;
            return create_layout_(device, descriptor);
        };
    }
    ~CountedMakers() {
        auto& table = const_cast<gpu::WebGpuFunctions&>(gpu::wgpu());
        table.wgpuDeviceCreateSampler = create_sampler_;
        table.wgpuDeviceCreateBindGroupLayout = create_layout_;
    }
    CountedMakers(const CountedMakers&) = delete;
    CountedMakers& operator=(const CountedMakers&) = delete;

    static inline std::atomic<int> samplers = 0;
    static inline std::atomic<int> layouts = 0;

private:
    static inline decltype(gpu::WebGpuFunctions::wgpuDeviceCreateSampler) create_sampler_ = nullptr;
    static inline decltype(gpu::WebGpuFunctions::wgpuDeviceCreateBindGroupLayout) create_layout_ = nullptr;
};

// A hand and a sprite of three frames.
constexpr std::string_view kFace = R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="30">
  <g id="hand"><rect x="40" y="12" width="30" height="6" fill="#ff0000"/></g>
  <g id="f_0"><rect x="5" y="5" width="20" height="20" fill="#ff0000"/></g>
  <g id="f_1"><rect x="35" y="5" width="20" height="20" fill="#00ff00"/></g>
  <g id="f_2"><rect x="65" y="5" width="20" height="20" fill="#0000ff"/></g>
</svg>)";

constexpr PixelSize kWindow{90, 30};

using DeviceObjectsGpuTest = ElementGpuTest;

TEST_F(DeviceObjectsGpuTest, PreparedPartsUseTheLayoutAndSamplerOfThePipelineSet) {
    const auto set = pipelines();  // made before counting
    const Preparing preparing(*gpu_, set, std::string(kFace), kWindow, kWindow);
    auto hand = create_element_renderer(rotate_element("hand", "90"));
    auto sprite = create_element_renderer(sprite_element("digit", "$second % 3", "f"));
    auto badge = create_badge_renderer();
    ASSERT_TRUE(hand && sprite);
    {
        const CountedMakers counted;
        for (ElementRenderer* part : {hand->get(), sprite->get(), badge.get()}) {
            ASSERT_TRUE(part->prepare(preparing.context()));
        }
        EXPECT_EQ(CountedMakers::samplers.load(), 0);
        EXPECT_EQ(CountedMakers::layouts.load(), 0);
    }
    // And they are drawn with the set's pipelines all the same.
    const RasterImage image = draw(kWindow, {sprite->get()}, ClockTime::test_time());
    EXPECT_EQ(gpu_test::pixel_at(image, 15, 15), (gpu_test::Rgba{255, 0, 0, 255}));
}

}  // namespace
}  // namespace quarvelin::element_test
