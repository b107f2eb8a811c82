// Window sizes beyond the device's largest texture: cut to it side by side, logged once, and
// the renderer's target configured within it from the start and at every resize.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "gpu_fixture.hpp"
#include "manual_clocks.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"
#include "quarvelin/renderer/svg/renderer/frame_size_limit.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using testing::FakeWork;
using testing::LogCapture;

// This substring of the size warning is how cut lines are counted, whatever sizes they mention.
constexpr const char* kCut = "is larger than the GPU draws";

int count_cut_lines(const LogCapture& log) {
    const std::vector<std::string> lines = log.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& l) { return l.find(kCut) != std::string::npos; }));
}

// With a limit of 100 each side is cut on its own: 101x50 becomes 100x50, and 50x4000 becomes
// 50x100. Sides at or under 100 are left as they are.
TEST(FrameSizeLimitTest, CutsEachSideToTheLimitAndLogsTheFirstCutOnly) {
    LogCapture log;
    FrameSizeLimit limit(100);
    struct Case {
        WindowSize size;
        WindowSize fitted;
    };
    const std::vector<Case> cases = {
        {{100, 100}, {100, 100}}, {{1, 1}, {1, 1}},           {{101, 50}, {100, 50}},
        {{50, 4000}, {50, 100}},  {{9000, 9000}, {100, 100}}, {{99, 100}, {99, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(limit.fit(c.size), c.fitted) << c.size.width << "x" << c.size.height;
    }
    // Three cases are cut, but only the first (101x50) is logged.
    EXPECT_EQ(count_cut_lines(log), 1);
    EXPECT_NE(log.text().find("WARN  quarvelin_core::renderer::svg::renderer] The window of 101x50 pixels is larger "
                              "than the GPU draws (100 pixels a side at most); drawing 100x50"),
              std::string::npos)
        << log.text();
}

// FakeWork keeps each job without answering it, so the renderer stays preparing while its target
// sizes are checked.
class FrameSizeLimitGpuTest : public gpu_test::GpuTest {
protected:
    RendererCreation create(std::uint32_t width, std::uint32_t height) {
        RendererOptions options;
        options.clocks = clocks_.clocks();
        options.work = work_;
        // The smallest possible face: an empty 10x10 SVG.
        return create_preparing_renderer("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>",
                                         SettingsMap{}, OffscreenDestination{target_, width, height},
                                         std::move(options));
    }

    testing::ManualClocks clocks_;
    std::shared_ptr<FakeWork> work_ = std::make_shared<FakeWork>();
    std::shared_ptr<OffscreenTarget> target_ = std::make_shared<OffscreenTarget>();
};

// The test device has WebGPU's default limits: 8192 texels a side.
TEST_F(FrameSizeLimitGpuTest, TheRendererConfiguresItsTargetWithinTheDeviceLimit) {
    EXPECT_EQ(FrameSizeLimit::of_device(gpu_->device).max_side(), 8192u);
    LogCapture log;
    // 9000 is over 8192, so the width is cut; the height of 12 is kept.
    auto renderer = create(9000, 12);
    ASSERT_TRUE(renderer) << renderer.error().message;
    EXPECT_EQ(target_->configuration().width, 8192u);
    EXPECT_EQ(target_->configuration().height, 12u);
    EXPECT_EQ((*renderer)->configuration().width, 8192u);
    // Exactly one preparation is started, and it is started at the cut size.
    ASSERT_EQ(work_->preparations.size(), 1u);

    (*renderer)->resize(20, 10000);
    EXPECT_EQ(target_->configuration().width, 20u);
    EXPECT_EQ(target_->configuration().height, 8192u);
    (*renderer)->resize(16, 12);
    EXPECT_EQ(target_->configuration().width, 16u);
    EXPECT_EQ(target_->configuration().height, 12u);
    // One warning for the whole run, and no GPU error (the fixture fails on any).
    EXPECT_EQ(count_cut_lines(log), 1);
}

}  // namespace
}  // namespace quarvelin
