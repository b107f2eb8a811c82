// The yardstick of the program's start-up, CPU and memory figures: a bare program that opens
// a full-screen SDL window, makes the Dawn device with a surface for it, and presents one
// window-sized texture every interval (1000 ms unless the first argument says otherwise),
// drawn with the clock's static pipeline. It times its start-up as the program does (label
// "Startup", steps "gpu setup" and "pipeline creation") and logs "First frame presented"
// (info) and "Frame presented" (debug) for each frame, with the program's logger and its
// timestamps. Runs until it is ended (a signal, or the window closed); it reads its events
// before every frame, also when it is behind. Run by startup_bench.py.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "quad_pass.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/timing/step_timer.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_bench";

class SdlRenderWindow final : public RenderWindow {
public:
    SdlRenderWindow(SDL_Window* window, void* display, std::uint64_t id)
        : window_(window), display_(display), id_(id) {}
    void* x11_display() const override { return display_; }
    std::uint64_t x11_window() const override { return id_; }
    WindowSize inner_size() const override {
        int width = 0;
        int height = 0;
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        return WindowSize{static_cast<std::uint32_t>(std::max(width, 1)),
                          static_cast<std::uint32_t>(std::max(height, 1))};
    }

private:
    SDL_Window* window_;
    void* display_;
    std::uint64_t id_;
};

int fail_with(const std::string& text) {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    return 1;
}

// A gradient, so that the texture is not a constant the driver could shortcut.
RasterImage window_sized_image(std::uint32_t width, std::uint32_t height) {
    RasterImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width, 1u));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(height, 1u));
            p[2] = 96;
            p[3] = 255;
        }
    }
    return image;
}

int run(int argc, char** argv) {
    log::init_from_env();
    const int interval_ms = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail_with(SDL_GetError());
    // As the program makes its window: the monitor's rectangle, then borderless full screen.
    SDL_Rect bounds{0, 0, 800, 600};
    SDL_GetDisplayBounds(0, &bounds);
    SDL_Window* sdl_window =
        SDL_CreateWindow("Bare", bounds.x, bounds.y, bounds.w, bounds.h, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (sdl_window == nullptr) return fail_with(SDL_GetError());
    SDL_SetWindowFullscreen(sdl_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return fail_with("no X11 window");
    auto window = std::make_shared<const SdlRenderWindow>(sdl_window, info.info.x11.display,
                                                          static_cast<std::uint64_t>(info.info.x11.window));

    StepTimer timer = StepTimer::start("Startup");
    auto instance = gpu::create_instance();
    if (!instance) return fail_with(instance.error());
    auto surface = gpu::create_xlib_surface(*instance, window->x11_display(), window->x11_window());
    if (!surface) return fail_with(surface.error());
    const WGPUSurface surface_handle = surface->get();
    auto adapter = gpu::request_adapter(*instance, surface_handle);
    if (!adapter) return fail_with(adapter.error());
    const WGPUAdapter adapter_handle = adapter->adapter.get();
    auto made = gpu::create_gpu(instance->share(), std::move(*adapter));
    if (!made) return fail_with(made.error());
    const gpu::Gpu gpu = std::move(*made);

    SurfaceConfiguration configuration;
    WGPUSurfaceCapabilities capabilities{};
    if (gpu::wgpu().wgpuSurfaceGetCapabilities(surface_handle, adapter_handle, &capabilities) != WGPUStatus_Success ||
        capabilities.formatCount == 0 || capabilities.presentModeCount == 0 || capabilities.alphaModeCount == 0) {
        return fail_with("the surface offers nothing");
    }
    configuration.format = choose_surface_format(capabilities.formats, capabilities.formatCount);
    configuration.present_mode = capabilities.presentModes[0];
    configuration.alpha_mode = capabilities.alphaModes[0];
    gpu::wgpu().wgpuSurfaceCapabilitiesFreeMembers(capabilities);
    const WindowSize size = window->inner_size();
    configuration.width = size.width;
    configuration.height = size.height;
    SurfaceTarget target(std::move(*surface), window);
    target.configure(gpu.device, configuration);
    timer.step("gpu setup");

    const ClockPipelines pipelines = create_clock_pipelines(gpu, configuration.format);
    write_quad(gpu.queue, pipelines, centred_quad(size.width, size.height, size.width, size.height));
    const GpuTexture texture = upload_texture(gpu, window_sized_image(size.width, size.height), "Bare");
    timer.step("pipeline creation");
    QV_INFO(kTarget, "Bare set-up done for {}x{}", size.width, size.height);

    bool first = true;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        // Events first, every frame: a program that is behind still hears SIGTERM (SDL_QUIT).
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) return 0;
        }
        if (auto frame = target.acquire()) {
            const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(frame->texture.get(), nullptr));
            gpu_test::submit_quad_pass(gpu.device, gpu.queue, pipelines, view.get(), WGPUColor{0, 0, 0, 1},
                                       {{pipelines.static_pipeline.get(), {texture.bind_group.get()}, {}}});
            target.present();
            if (first) QV_INFO(kTarget, "First frame presented");
            QV_DEBUG(kTarget, "Frame presented");
            first = false;
        } else {
            target.configure(gpu.device, configuration);
        }
        // The next frame is due one interval later; a frame that came late moves the
        // schedule rather than being followed by a burst.
        next = std::max(next + std::chrono::milliseconds(interval_ms), std::chrono::steady_clock::now());
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= next) break;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            if (SDL_WaitEventTimeout(&event, static_cast<int>(left)) != 0 && event.type == SDL_QUIT) return 0;
        }
    }
}

}  // namespace
}  // namespace quarvelin

int main(int argc, char** argv) { return quarvelin::run(argc, argv); }
