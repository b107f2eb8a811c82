// GPU costs of a clock frame on the headless device: uploading a full-HD layer, and drawing a
// frame of eight window-sized layers (each measurement waits until the GPU has finished).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "quad_pass.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"

namespace quarvelin {
namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr WGPUTextureFormat kFormat = WGPUTextureFormat_RGBA8Unorm;

gpu::Gpu* headless_gpu() {
    static gpu::Gpu* gpu = [] {
        // Without a display Dawn's OpenGL ES backend needs EGL's surfaceless platform.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        auto made = gpu::create_gpu();
        return made ? new gpu::Gpu(std::move(*made)) : nullptr;
    }();
    return gpu;
}

RasterImage layer_image(std::uint8_t seed) {
    RasterImage image{kWidth, kHeight, {}};
    image.pixels.resize(std::size_t{4} * kWidth * kHeight);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const auto alpha = static_cast<std::uint8_t>((i / 4 + seed) % 256);
        image.pixels[i] = static_cast<std::uint8_t>(alpha / 2);
        image.pixels[i + 1] = static_cast<std::uint8_t>(alpha / 3);
        image.pixels[i + 2] = static_cast<std::uint8_t>(alpha / 4);
        image.pixels[i + 3] = alpha;
    }
    return image;
}

// Clears `view` and draws every layer over it with the static pipeline; waits for the GPU.
bool draw_frame(gpu::Gpu* gpu, const ClockPipelines& pipelines, WGPUTextureView target_view,
                const std::vector<gpu_test::Draw>& layers) {
    gpu_test::submit_quad_pass(gpu->device, gpu->queue, pipelines, target_view, {0.1, 0.1, 0.1, 1.0}, layers);
    return gpu::wait_for_queue(gpu->instance, gpu->queue).has_value();
}

// One draw of `layer` with the static pipeline.
gpu_test::Draw layer_draw(const ClockPipelines& pipelines, const GpuTexture& layer) {
    return {pipelines.static_pipeline.get(), {layer.bind_group.get()}, {}};
}

void BM_UploadFullHdLayer(benchmark::State& state) {
    gpu::Gpu* gpu = headless_gpu();
    if (gpu == nullptr) {
        state.SkipWithError("no GPU");
        return;
    }
    const RasterImage image = layer_image(0);
    for (auto _ : state) {
        GpuTexture texture = upload_texture(*gpu, image, "Layer");
        if (!gpu::wait_for_queue(gpu->instance, gpu->queue)) state.SkipWithError("wait failed");
        benchmark::DoNotOptimize(texture.bind_group.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.pixels.size()));
}
BENCHMARK(BM_UploadFullHdLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the texture's first use (one draw into a small target), so that no work the
// driver defers to first use is left out.
void BM_UploadFullHdLayerAndFirstDraw(benchmark::State& state) {
    gpu::Gpu* gpu = headless_gpu();
    if (gpu == nullptr) {
        state.SkipWithError("no GPU");
        return;
    }
    const ClockPipelines pipelines = create_clock_pipelines(*gpu, kFormat);
    const gpu::Texture target = gpu::create_offscreen_target(gpu->device, 16, 16, kFormat, "Small");
    const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(target.get(), nullptr));
    const RasterImage image = layer_image(0);
    for (auto _ : state) {
        GpuTexture texture = upload_texture(*gpu, image, "Layer");
        if (!draw_frame(gpu, pipelines, view.get(), {layer_draw(pipelines, texture)}))
            state.SkipWithError("wait failed");
    }
}
BENCHMARK(BM_UploadFullHdLayerAndFirstDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameOfEightLayers(benchmark::State& state) {
    gpu::Gpu* gpu = headless_gpu();
    if (gpu == nullptr) {
        state.SkipWithError("no GPU");
        return;
    }
    const auto& api = gpu::wgpu();
    const ClockPipelines pipelines = create_clock_pipelines(*gpu, kFormat);
    std::vector<GpuTexture> layers;
    for (std::uint8_t i = 0; i < 8; ++i) {
        layers.push_back(upload_texture(*gpu, layer_image(i * 31), "Layer"));
    }
    const gpu::Texture target = gpu::create_offscreen_target(gpu->device, kWidth, kHeight, kFormat, "Frame");
    const gpu::TextureView view(api.wgpuTextureCreateView(target.get(), nullptr));
    (void)gpu::wait_for_queue(gpu->instance, gpu->queue);

    std::vector<gpu_test::Draw> layer_draws;
    for (const GpuTexture& layer : layers) layer_draws.push_back(layer_draw(pipelines, layer));
    for (auto _ : state) {
        if (!draw_frame(gpu, pipelines, view.get(), layer_draws)) state.SkipWithError("wait failed");
    }
    if (gpu::uncaptured_error_count() != 0) state.SkipWithError("uncaptured GPU errors");
}
BENCHMARK(BM_FrameOfEightLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarvelin
