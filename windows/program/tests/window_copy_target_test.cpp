// The frames of a preview: drawn offscreen on the GPU and copied into the window's CPU frame,
// the part that fits the window's size, the rest black.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu_fixture.hpp"
#include "quarvelin/program/window_copy_target.hpp"
#include "quarvelin/renderer/gpu/library.hpp"

namespace quarvelin {
namespace {

// A window's CPU frames: each shown frame is kept. begin_frame fails while `refuse` is set,
// as the frame of a window that is gone does.
struct ShownFrames {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool refuse = false;
    std::vector<std::vector<std::uint32_t>> shown;
};

class FakePresenter final : public FramePresenter {
public:
    explicit FakePresenter(std::shared_ptr<ShownFrames> frames) : frames_(std::move(frames)) {}

    Result<void> resize(std::uint32_t, std::uint32_t) override { return {}; }
    Result<Frame> begin_frame() override {
        if (frames_->refuse) return fail(std::string("the window is gone"));
        // Garbage where the copy must write.
        pixels_.assign(std::size_t{frames_->width} * frames_->height, 0xdeadbeef);
        return Frame{pixels_.data(), frames_->width, frames_->height, frames_->width};
    }
    Result<void> present() override {
        frames_->shown.push_back(pixels_);
        return {};
    }

private:
    std::shared_ptr<ShownFrames> frames_;
    std::vector<std::uint32_t> pixels_;
};

class WindowCopyTargetTest : public gpu_test::GpuTest {
protected:
    // Draws a frame of the clear colour into the target's texture.
    void draw_frame(WindowCopyTarget& target, WGPUColor colour) {
        auto texture = target.acquire();
        ASSERT_TRUE(texture);
        const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(texture->texture.get(), nullptr));
        gpu_test::submit_quad_pass(gpu_->device, gpu_->queue, gpu_test::shared_pipelines(), view.get(), colour, {});
    }
};

TEST_F(WindowCopyTargetTest, CopiesEachFrameIntoTheWindowWithTheRestBlack) {
    constexpr std::uint32_t kFrameWidth = 8;
    constexpr std::uint32_t kFrameHeight = 6;
    constexpr std::uint32_t kColour = 0x336699;  // 0.2, 0.4, 0.6
    struct Case {
        std::uint32_t window_width;
        std::uint32_t window_height;
    };
    for (const Case& c : {Case{8, 6}, Case{12, 4}, Case{5, 9}}) {
        auto frames = std::make_shared<ShownFrames>();
        frames->width = c.window_width;
        frames->height = c.window_height;
        WindowCopyTarget target(std::make_unique<FakePresenter>(frames));
        target.use_gpu(*gpu_);
        SurfaceConfiguration configuration;
        configuration.format = WGPUTextureFormat_RGBA8Unorm;  // the target keeps to its own format
        configuration.width = kFrameWidth;
        configuration.height = kFrameHeight;
        target.configure(gpu_->device, configuration);
        draw_frame(target, WGPUColor{0.2, 0.4, 0.6, 1.0});
        target.present();

        ASSERT_EQ(frames->shown.size(), 1u);
        EXPECT_EQ(target.present_count(), 1u);
        const std::vector<std::uint32_t>& shown = frames->shown.front();
        for (std::uint32_t y = 0; y < c.window_height; ++y)
            for (std::uint32_t x = 0; x < c.window_width; ++x) {
                const bool inside = x < kFrameWidth && y < kFrameHeight;
                EXPECT_EQ(shown[std::size_t{y} * c.window_width + x], inside ? kColour : 0u)
                    << c.window_width << "x" << c.window_height << " at " << x << "," << y;
            }
    }
}

// Frames of one size go through one readback buffer; a new size makes a new one. Each frame
// shows its own pixels.
TEST_F(WindowCopyTargetTest, OneReadbackBufferServesEveryFrameOfASize) {
    struct Step {
        std::uint32_t width;
        std::uint32_t height;
        WGPUColor colour;
        std::uint32_t shown;
        std::size_t buffers;
    };
    const Step steps[] = {
        {8, 6, {1.0, 0.0, 0.0, 1.0}, 0xff0000, 1},  {8, 6, {0.0, 0.0, 1.0, 1.0}, 0x0000ff, 1},
        {8, 6, {0.0, 1.0, 0.0, 1.0}, 0x00ff00, 1},  {70, 3, {1.0, 0.0, 0.0, 1.0}, 0xff0000, 2},
        {70, 3, {0.0, 0.0, 1.0, 1.0}, 0x0000ff, 2}, {8, 6, {0.0, 1.0, 0.0, 1.0}, 0x00ff00, 3},
    };
    auto frames = std::make_shared<ShownFrames>();
    frames->width = 70;
    frames->height = 6;
    WindowCopyTarget target(std::make_unique<FakePresenter>(frames));
    target.use_gpu(*gpu_);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SurfaceConfiguration configuration;
        configuration.width = step.width;
        configuration.height = step.height;
        target.configure(gpu_->device, configuration);
        draw_frame(target, step.colour);
        target.present();
        ASSERT_EQ(frames->shown.size(), i + 1);
        EXPECT_EQ(target.readback_buffers_made(), step.buffers) << "frame " << i;
        const std::vector<std::uint32_t>& shown = frames->shown.back();
        EXPECT_EQ(shown[0], step.shown) << "frame " << i;
        EXPECT_EQ(shown[std::size_t{step.height - 1} * frames->width + step.width - 1], step.shown) << "frame " << i;
        if (step.width < frames->width) {
            EXPECT_EQ(shown[step.width], 0u) << "frame " << i;
        }
        if (step.height < frames->height) {
            EXPECT_EQ(shown[std::size_t{step.height} * frames->width], 0u) << "frame " << i;
        }
    }
}

// A window that is gone refuses its frame: the frame is passed over, and the next one is
// shown once the window takes frames again.
TEST_F(WindowCopyTargetTest, AFrameTheWindowRefusesIsPassedOver) {
    auto frames = std::make_shared<ShownFrames>();
    frames->width = 4;
    frames->height = 4;
    WindowCopyTarget target(std::make_unique<FakePresenter>(frames));
    target.use_gpu(*gpu_);
    SurfaceConfiguration configuration;
    configuration.width = 4;
    configuration.height = 4;
    target.configure(gpu_->device, configuration);

    frames->refuse = true;
    draw_frame(target, WGPUColor{1.0, 0.0, 0.0, 1.0});
    target.present();
    EXPECT_TRUE(frames->shown.empty());
    EXPECT_EQ(target.present_count(), 0u);

    frames->refuse = false;
    draw_frame(target, WGPUColor{0.0, 0.0, 1.0, 1.0});
    target.present();
    ASSERT_EQ(frames->shown.size(), 1u);
    EXPECT_EQ(frames->shown.front()[0], 0x0000ffu);
    EXPECT_EQ(target.present_count(), 1u);
}

}  // namespace
}  // namespace quarvelin
