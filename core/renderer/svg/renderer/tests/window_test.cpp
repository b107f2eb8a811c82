// The whole renderer drawing the built-in face into a real X11 window under an Xvfb of the
// test's own: the window shows what an offscreen drawing of the same instant holds.
// Windows need EGL's default platform: this program never sets EGL_PLATFORM=surfaceless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "drive.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"
#include "quarvelin/testing/log_capture.hpp"
#include "x11_window.hpp"

namespace quarvelin {
namespace {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;

RendererOptions options_at(const ClockTime& time) {
    RendererOptions options;
    options.clocks.wall = [time] { return time; };
    return options;
}

// The largest difference of one colour channel between the two images (alpha left out);
// -1 when their sizes differ.
int largest_difference(const RasterImage& a, const RasterImage& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        largest = std::max(largest, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
    }
    return largest;
}

RasterImage offscreen_drawing(const ClockTime& time) {
    RasterImage image = testing::draw_offscreen(vembo_face_svg(), SettingsMap{}, kWidth, kHeight, time);
    // Opaque, as the window shows it.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

// One walk over the adapters serves the window: the probe's adapter is asked for no more
// than once, no request is made twice, and the adapter is named once.
void expect_one_adapter_walk(const testing::LogCapture& log) {
    std::map<std::string, int> requests;
    int named = 0;
    int taken = 0;
    for (const std::string& line : log.lines()) {
        for (const char* head : {"] GPU adapter refused (", "] GPU adapter taken ("}) {
            const auto at = line.find(head);
            if (at == std::string::npos) continue;
            const auto from = at + std::string(head).size();
            ++requests[line.substr(from, line.find(')', from) - from)];
        }
        if (line.find("] GPU adapter taken") != std::string::npos) ++taken;
        if (line.find("INFO  quarvelin_core::renderer::svg::renderer] GPU adapter: ") != std::string::npos) ++named;
    }
    EXPECT_EQ(taken, 1) << log.text();
    EXPECT_EQ(named, 1) << log.text();
    for (const auto& [request, count] : requests) EXPECT_EQ(count, 1) << request << " asked " << count << " times";
}

// One process cannot reach a second X server through Dawn's OpenGL ES backend (its EGL
// display stays on the first), so this is the one window test of this program.
TEST(WindowTest, TheBuiltInFaceInAWindowMatchesItsOffscreenDrawing) {
    testing::Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << xvfb.failure();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("EGL_PLATFORM");
    auto window = testing::X11Window::open(xvfb.display(), kWidth, kHeight);
    ASSERT_NE(window, nullptr);

    const std::uint64_t errors_before = gpu::uncaptured_error_count();
    const ClockTime time = testing::at(10, 10, 37, 250);
    const RasterImage expected = offscreen_drawing(time);
    ASSERT_EQ(expected.width, kWidth);
    {
        std::optional<testing::LogCapture> log(std::in_place, "debug");
        auto created = create_renderer(FaceSource::from_content(std::string(vembo_face_svg())), SettingsMap{},
                                       std::shared_ptr<const RenderWindow>(window), options_at(time));
        ASSERT_TRUE(created) << created.error().message;
        expect_one_adapter_walk(*log);
        log.reset();
        EXPECT_NE(dynamic_cast<const SurfaceTarget*>((*created)->context().target.get()), nullptr);
        auto clock = testing::poll_until_ready(**created);
        ASSERT_NE(clock, nullptr);
        ASSERT_TRUE(testing::render_until_full_size(*clock, time));
        const gpu::Gpu& gpu = *clock->context().gpu;

        // A presented frame may reach the server a frame late: draw until the window shows it.
        int difference = -1;
        for (int attempt = 0; attempt < 20 && difference != 0; ++attempt) {
            clock->render(time);
            ASSERT_TRUE(gpu::wait_for_queue(gpu.instance, gpu.queue));
            difference = largest_difference(window->read_pixels(), expected);
            if (difference >= 0 && difference <= 2) break;
        }
        EXPECT_GE(difference, 0) << "the window has another size";
        EXPECT_LE(difference, 2) << "the window's pixels differ from the offscreen drawing";
    }
    EXPECT_EQ(gpu::uncaptured_error_count(), errors_before);
}

}  // namespace
}  // namespace quarvelin
