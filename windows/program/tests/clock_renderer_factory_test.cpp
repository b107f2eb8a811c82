// The program's renderer factory in a folder without the WebGPU library beside it: faces it
// refuses fail as the renderer's creation fails, and a face it accepts meets no GPU.
#include "quarvelin/program/clock_renderer_factory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvelin/builtin_face/builtin_face.hpp"

namespace quarvelin {
namespace {

// A render window with no X display, window id 0 and a fixed size of 640 by 480. The factory
// receives it but gets no real window to draw into.
class NoWindow final : public RenderWindow {
public:
    void* x11_display() const override { return nullptr; }
    std::uint64_t x11_window() const override { return 0; }
    WindowSize inner_size() const override { return {640, 480}; }
};

TEST(ClockRendererFactory, ARefusedFaceFailsAndAnAcceptedOneMeetsNoGpu) {
    using Kind = RendererError::Kind;
    struct Case {
        FaceSource face;
        Kind kind;
        std::string message_start;
    };
    std::vector<Case> cases;
    cases.push_back(
        {FaceSource::from_content("", FaceKind::Swf), Kind::Failed, "SWF support requires the `swf` feature"});
    cases.push_back(
        {FaceSource::from_content("{}", FaceKind::Lottie), Kind::Failed, "Lottie format not yet implemented"});
    cases.push_back({FaceSource::from_bytes({'<', 's'}, FaceKind::Svg), Kind::Failed,
                     "SVG content cannot be loaded from raw bytes"});
    // from_path yields a value for a missing file. The failure appears only when the renderer
    // loads it, as "Failed to load SVG".
    cases.push_back({*FaceSource::from_path("/nonexistent/quarvelin/clock.svg"), Kind::Failed, "Failed to load SVG: "});
    cases.push_back({FaceSource::from_content(std::string(vembo_face_svg())), Kind::NoGpu,
                     "Failed to find adapter: The WebGPU library libwebgpu_wrapper.so cannot be loaded"});

    // The wake-up callback does nothing, because this test never pumps forwarded GPU work.
    const RendererFactory create = clock_renderer_factory(std::make_shared<GpuWorkForwarding>([] {}));
    for (const Case& c : cases) {
        // Each case gets empty settings and a fresh window.
        auto created = create(c.face, SettingsMap{}, std::make_shared<NoWindow>());
        ASSERT_FALSE(created) << c.message_start;
        EXPECT_EQ(created.error().kind, c.kind) << c.message_start;
        // rfind with position 0 tests whether the message starts with the expected text. The tail,
        // such as the cause after "Failed to load SVG: ", may vary.
        EXPECT_EQ(created.error().message.rfind(c.message_start, 0), 0u) << created.error().message;
    }
}

}  // namespace
}  // namespace quarvelin
