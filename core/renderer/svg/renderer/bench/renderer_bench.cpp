// The clock renderer at 1920 x 1080 on this machine's adapter (offscreen, headless), each
// figure beside its yardstick:
// - start-up of the built-in face: from create_renderer to the first loading frame, to the
//   first clock frame and to the full-size layers, against rasterising the face once on the
//   CPU at the size of its full-size layers;
// - one steady clock frame, against a bare frame that draws as many window-sized textured
//   quads as the clock draws layers and elements.
// Every frame is waited for until the GPU has finished it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "quad_pass.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/preparation/layers.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

ClockTime bench_time() {
    ClockTime time = ClockTime::test_time();
    time.hour = 10;
    time.minute = 10;
    time.second = 30;
    return time;
}

void use_headless_platform() {
    // Without a display Dawn's OpenGL ES backend needs EGL's surfaceless platform.
    setenv("EGL_PLATFORM", "surfaceless", 0);
}

RendererCreation create_builtin(const std::shared_ptr<OffscreenTarget>& target) {
    RendererOptions options;
    const ClockTime time = bench_time();
    options.clocks.wall = [time] { return time; };
    return create_renderer(FaceSource::from_content(std::string(vembo_face_svg())), SettingsMap{},
                           OffscreenDestination{target, kWidth, kHeight}, std::move(options));
}

std::unique_ptr<SvgClockRenderer> until_ready(PreparingRenderer& preparing) {
    for (;;) {
        auto polled = preparing.poll();
        if (auto* ready = std::get_if<PreparingRenderer::Ready>(&polled)) return std::move(*ready);
        if (std::holds_alternative<PreparingRenderer::Failed>(polled)) return nullptr;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool wait_for_gpu(const SvgClockRenderer& clock) {
    const gpu::Gpu& gpu = *clock.context().gpu;
    return gpu::wait_for_queue(gpu.instance, gpu.queue).has_value();
}

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// The time is that of the full-size layers; the counters give the earlier milestones.
void BM_StartupOfTheBuiltInFace(benchmark::State& state) {
    use_headless_platform();
    double loading = 0, clock_frame = 0, full_size = 0;
    for (auto _ : state) {
        auto target = std::make_shared<OffscreenTarget>();
        const Clock::time_point start = Clock::now();
        auto created = create_builtin(target);
        if (!created) {
            state.SkipWithError(created.error().message.c_str());
            return;
        }
        const Clock::time_point loaded = Clock::now();
        auto clock = until_ready(**created);
        if (!clock) {
            state.SkipWithError("the preparation failed");
            return;
        }
        clock->render(bench_time());
        wait_for_gpu(*clock);
        const Clock::time_point first_frame = Clock::now();
        // Frames at the pace of an animating face while the full-size layers are made.
        while (clock->state().full_size_job || clock->state().full_size_pending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            clock->render(bench_time());
        }
        wait_for_gpu(*clock);
        const Clock::time_point full = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(full - start).count());
        loading += milliseconds(loaded - start);
        clock_frame += milliseconds(first_frame - start);
        full_size += milliseconds(full - start);
        clock.reset();
        created->reset();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_loading_frame_ms"] = loading / n;
    state.counters["first_clock_frame_ms"] = clock_frame / n;
    state.counters["full_size_layers_ms"] = full_size / n;
}
BENCHMARK(BM_StartupOfTheBuiltInFace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Yardstick: the whole face rasterised once on the CPU into the box of its full-size layers.
void BM_RasterizeTheFaceAtFullSize(benchmark::State& state) {
    const PixelSize box = face_box_size(kWidth, kHeight, 0.9f);
    for (auto _ : state) {
        auto image = rasterize_svg(vembo_face_svg(), box.width, box.height);
        if (!image) {
            state.SkipWithError(image.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
}
BENCHMARK(BM_RasterizeTheFaceAtFullSize)->Unit(benchmark::kMillisecond)->Iterations(3);

// A ready clock with its full-size layers, made once for the frame benchmarks.
struct SteadyClock {
    std::shared_ptr<OffscreenTarget> target = std::make_shared<OffscreenTarget>();
    std::unique_ptr<PreparingRenderer> preparing;
    std::unique_ptr<SvgClockRenderer> clock;
};

SteadyClock* steady_clock_renderer() {
    static SteadyClock* steady = [] {
        use_headless_platform();
        auto made = new SteadyClock;
        auto created = create_builtin(made->target);
        if (!created) return made;
        made->preparing = std::move(*created);
        made->clock = until_ready(*made->preparing);
        if (!made->clock) return made;
        made->clock->render(bench_time());
        while (made->clock->state().full_size_job || made->clock->state().full_size_pending) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            made->clock->render(bench_time());
        }
        return made;
    }();
    return steady;
}

void BM_SteadyClockFrame(benchmark::State& state) {
    SteadyClock* steady = steady_clock_renderer();
    if (!steady->clock) {
        state.SkipWithError("no clock");
        return;
    }
    ClockTime time = bench_time();
    for (auto _ : state) {
        time.millisecond = (time.millisecond + 16) % 1000;
        steady->clock->render(time);
        wait_for_gpu(*steady->clock);
    }
}
BENCHMARK(BM_SteadyClockFrame)->Unit(benchmark::kMillisecond);

// Yardstick: as many window-sized textured quads as the clock draws (present layers and
// element renderers), with the clock's device and a pipeline set of its own.
void BM_BareFrameOfAsManyWindowSizedQuads(benchmark::State& state) {
    SteadyClock* steady = steady_clock_renderer();
    if (!steady->clock) {
        state.SkipWithError("no clock");
        return;
    }
    const gpu::Gpu& gpu = *steady->clock->context().gpu;
    std::size_t quads = steady->clock->elements().size();
    for (const GpuTexture& layer : steady->clock->layers()) quads += layer.texture ? 1 : 0;

    const ClockPipelines pipelines = create_clock_pipelines(gpu, WGPUTextureFormat_RGBA8Unorm);
    RasterImage image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{4} * kWidth * kHeight, 128)};
    const GpuTexture texture = upload_texture(gpu, image, "Bench Quad");
    const gpu::Texture target =
        gpu::create_offscreen_target(gpu.device, kWidth, kHeight, WGPUTextureFormat_RGBA8Unorm, "Bench Target");
    const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(target.get(), nullptr));
    const std::vector<gpu_test::Draw> draws(quads, {pipelines.static_pipeline.get(), {texture.bind_group.get()}, {}});
    for (auto _ : state) {
        gpu_test::submit_quad_pass(gpu.device, gpu.queue, pipelines, view.get(), {0.1, 0.1, 0.1, 1.0}, draws);
        if (!gpu::wait_for_queue(gpu.instance, gpu.queue)) {
            state.SkipWithError("the GPU did not finish");
            return;
        }
    }
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_BareFrameOfAsManyWindowSizedQuads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvelin
