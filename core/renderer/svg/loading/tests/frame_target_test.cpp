/*
 * Checks the offscreen frame target on the GPU test device. Configuring creates a texture of the
 * requested size and keeps it when the size is unchanged. Queued failures come back from acquire
 * in the order they were queued, and frames are handed out again once the queue is empty. Counters
 * record each configure, acquire and present. A last test checks the failure names and which
 * formats count as sRGB.
 */
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"

namespace quarvelin {
namespace {

using gpu_test::GpuTest;

// Builds an RGBA8Unorm configuration with only the format and size set; every other field keeps
// its default.
SurfaceConfiguration configuration(std::uint32_t width, std::uint32_t height) {
    SurfaceConfiguration result;
    result.format = WGPUTextureFormat_RGBA8Unorm;
    result.width = width;
    result.height = height;
    return result;
}

using OffscreenTargetTest = GpuTest;

TEST_F(OffscreenTargetTest, ConfiguringMakesATextureOfTheSizeAndKeepsItForTheSameSize) {
    OffscreenTarget target;
    EXPECT_FALSE(target.acquire()) << "nothing to draw into before the first configuration";
    target.configure(gpu_->device, configuration(40, 30));
    ASSERT_TRUE(target.texture());
    EXPECT_EQ(gpu::wgpu().wgpuTextureGetWidth(target.texture().get()), 40u);
    EXPECT_EQ(gpu::wgpu().wgpuTextureGetHeight(target.texture().get()), 30u);
    const WGPUTexture first = target.texture().get();

    target.configure(gpu_->device, configuration(40, 30));
    // The same 40 x 30 size again must give back the very same texture handle rather than a new
    // one.
    EXPECT_EQ(target.texture().get(), first);
    target.configure(gpu_->device, configuration(20, 10));
    EXPECT_EQ(gpu::wgpu().wgpuTextureGetWidth(target.texture().get()), 20u);
    // Every configure call is counted, including the one that kept the texture, so the count is 3,
    // not 2.
    EXPECT_EQ(target.configure_count(), 3u);
}

TEST_F(OffscreenTargetTest, QueuedRefusalsComeInOrderThenFramesAgain) {
    OffscreenTarget target;
    target.configure(gpu_->device, configuration(8, 8));
    // Failures queue first in, first out, and each acquire consumes one before any frame is handed
    // out.
    target.fail_next(FrameFailure::Lost);
    target.fail_next(FrameFailure::Outdated);

    auto first = target.acquire();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), FrameFailure::Lost);
    auto second = target.acquire();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), FrameFailure::Outdated);
    auto third = target.acquire();
    ASSERT_TRUE(third);
    // A successful acquire hands out the target's own configured texture.
    EXPECT_EQ(third->texture.get(), target.texture().get());
    EXPECT_EQ(target.acquire_count(), 3u);
    target.present();
    EXPECT_EQ(target.present_count(), 1u);
}

TEST(FrameTargetNames, FailuresAndSrgbFormats) {
    EXPECT_EQ(frame_failure_name(FrameFailure::Lost), "lost");
    EXPECT_EQ(frame_failure_name(FrameFailure::Outdated), "outdated");
    EXPECT_TRUE(is_srgb_format(WGPUTextureFormat_BGRA8UnormSrgb));
    EXPECT_TRUE(is_srgb_format(WGPUTextureFormat_RGBA8UnormSrgb));
    EXPECT_FALSE(is_srgb_format(WGPUTextureFormat_BGRA8Unorm));
}

}  // namespace
}  // namespace quarvelin
