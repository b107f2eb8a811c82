// The windowed path: a texture drawn through a surface into an X11 window under an Xvfb of
// this test's own, read back from the X server.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quad_pass.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/testing/xvfb.hpp"

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quarvelin {
namespace {

using Rgb = std::array<int, 3>;

// Reads the server's pixel value as 0x..RRGGBB, with red in bits 16 to 23 and blue in the low
// byte; the probe comparison below depends on this layout.
Rgb pixel(XImage* image, int x, int y) {
    const unsigned long value = XGetPixel(image, x, y);
    return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>(value & 0xFF)};
}

// Only these two formats count as sRGB when the surface format is picked.
bool is_srgb(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

TEST(WindowTest, TextureDrawnThroughASurfaceReachesTheWindow) {
    testing::Xvfb xvfb(320, 240);
    // An empty display name means the server did not start, and failure() gives the reason.
    ASSERT_FALSE(xvfb.display().empty()) << xvfb.failure();
    // Dawn's OpenGL ES backend reaches the X server through EGL's default platform: only the
    // display is needed (and no surfaceless platform left over from elsewhere).
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("EGL_PLATFORM");

    // The test's own connection, used to make the window and to read its pixels back.
    Display* display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(display, nullptr);
    constexpr unsigned kWidth = 64, kHeight = 48;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // Waits for MapNotify so the window is mapped before the surface is made from it and its
    // pixels are read.
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }

    // The benchmarks' present counter: every present is counted in this file, and the first
    // one's wall-clock time noted. The library is loaded (and reads the variable) below.
    const std::string counter_path = ::testing::TempDir() + "quarvelin_window_test_presents";
    setenv("QUARVELIN_PRESENT_COUNTER", counter_path.c_str(), 1);
    const auto nanoseconds_now = [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    // Lower bound for the first-present time that the counter file must hold.
    const std::uint64_t started_ns = nanoseconds_now();
    std::uint64_t presents = 0;

    std::uint64_t errors_before = 0;
    {
        auto instance = gpu::create_instance();
        ASSERT_TRUE(instance) << instance.error();
        // Taken once the instance exists; the count must not change through the rest of the block.
        errors_before = gpu::uncaptured_error_count();
        auto surface = gpu::create_xlib_surface(*instance, display, window);
        ASSERT_TRUE(surface) << surface.error();
        auto adapter = gpu::request_adapter(*instance, surface->get());
        ASSERT_TRUE(adapter) << adapter.error();
        // The Null backend is not accepted: the picture must come from a real backend.
        EXPECT_NE(adapter->description.backend, WGPUBackendType_Null);
        auto made = gpu::create_gpu(instance->share(), std::move(*adapter));
        ASSERT_TRUE(made) << made.error();
        const gpu::Gpu& gpu = *made;
        const gpu::Queue& queue = gpu.queue;
        const auto& api = gpu::wgpu();

        // Configure as the renderer does: the first format that is not sRGB, the first
        // present and alpha modes.
        WGPUSurfaceCapabilities capabilities{};
        ASSERT_EQ(api.wgpuSurfaceGetCapabilities(surface->get(), gpu.adapter.get(), &capabilities), WGPUStatus_Success);
        ASSERT_GT(capabilities.formatCount, 0u);
        ASSERT_GT(capabilities.presentModeCount, 0u);
        ASSERT_GT(capabilities.alphaModeCount, 0u);
        // Falls back to the first format when every offered one is sRGB.
        WGPUTextureFormat format = capabilities.formats[0];
        for (std::size_t i = 0; i < capabilities.formatCount; ++i) {
            if (!is_srgb(capabilities.formats[i])) {
                format = capabilities.formats[i];
                break;
            }
        }
        WGPUSurfaceConfiguration configuration{};
        configuration.device = gpu.device.get();
        configuration.format = format;
        configuration.usage = WGPUTextureUsage_RenderAttachment;
        configuration.width = kWidth;
        configuration.height = kHeight;
        configuration.alphaMode = capabilities.alphaModes[0];
        configuration.presentMode = capabilities.presentModes[0];
        // The chosen format and modes are copied into the configuration before the capability
        // arrays are freed.
        api.wgpuSurfaceCapabilitiesFreeMembers(capabilities);
        api.wgpuSurfaceConfigure(surface->get(), &configuration);

        const ClockPipelines pipelines = create_clock_pipelines(gpu, format);
        // Four opaque quadrants.
        const std::array<std::array<std::uint8_t, 4>, 4> quadrants{
            {{{230, 20, 20, 255}}, {{20, 200, 40, 255}}, {{30, 40, 220, 255}}, {{240, 240, 240, 255}}}};
        // Row by row: red top left, green top right, blue bottom left, near-white bottom right.
        // Stretched to 64 x 48, each fills 32 x 24.
        RasterImage image{2, 2, {}};
        for (const auto& q : quadrants) image.pixels.insert(image.pixels.end(), q.begin(), q.end());
        const GpuTexture texture = upload_texture(gpu, image, "Window Test Texture");

        // The first frames may reach the server late; draw until the window shows the picture.
        const std::array<std::array<int, 2>, 4> probes{{{8, 6}, {56, 6}, {8, 42}, {56, 42}}};
        bool shown = false;
        std::vector<Rgb> seen;
        for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
            WGPUSurfaceTexture frame{};
            api.wgpuSurfaceGetCurrentTexture(surface->get(), &frame);
            ASSERT_TRUE(frame.status == WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal ||
                        frame.status == WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal)
                << "status " << frame.status;
            // Wrapping the frame's texture and view in handles releases them at the end of each
            // attempt.
            const gpu::Texture frame_texture(frame.texture);
            const gpu::TextureView view(api.wgpuTextureCreateView(frame_texture.get(), nullptr));
            gpu_test::submit_quad_pass(gpu.device, queue, pipelines, view.get(), {0, 0, 0, 1},
                                       {{pipelines.static_pipeline.get(), {texture.bind_group.get()}, {}}});
            api.wgpuSurfacePresent(surface->get());
            ++presents;
            // Waiting for the queue lets the frame finish before the window is read.
            ASSERT_TRUE(gpu::wait_for_queue(*instance, queue));

            // XSync makes the server handle every request sent so far before XGetImage.
            XSync(display, False);
            XImage* read = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
            ASSERT_NE(read, nullptr);
            // Only the last attempt's probe values are kept for the failure message.
            seen.clear();
            shown = true;
            for (std::size_t i = 0; i < probes.size(); ++i) {
                const Rgb got = pixel(read, probes[i][0], probes[i][1]);
                seen.push_back(got);
                const Rgb want{quadrants[i][0], quadrants[i][1], quadrants[i][2]};
                // Each channel may differ by at most 1 from the uploaded value.
                for (int c = 0; c < 3; ++c) shown = shown && std::abs(got[c] - want[c]) <= 1;
            }
            XDestroyImage(read);
        }
        std::string text;
        for (const Rgb& rgb : seen) {
            text += " (" + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]) + ")";
        }
        EXPECT_TRUE(shown) << "window pixels at the four probes:" << text;

        std::ifstream counter(counter_path, std::ios::binary);
        const std::string words{std::istreambuf_iterator<char>(counter), {}};
        // Two 8-byte words in native byte order: the present count, then the first present's time
        // in nanoseconds since the epoch.
        ASSERT_EQ(words.size(), 16u);
        std::uint64_t counted = 0;
        std::uint64_t first_ns = 0;
        std::memcpy(&counted, words.data(), 8);
        std::memcpy(&first_ns, words.data() + 8, 8);
        // Every wgpuSurfacePresent above incremented presents, so the file must count the same.
        EXPECT_EQ(counted, presents);
        EXPECT_GE(first_ns, started_ns);
        EXPECT_LE(first_ns, nanoseconds_now());
        // Unconfigured while the device still exists, before the surface and device handles leave
        // the block.
        api.wgpuSurfaceUnconfigure(surface->get());
    }
    EXPECT_EQ(gpu::uncaptured_error_count(), errors_before);
    // Destroyed only after the surface made from it is gone.
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace quarvelin
