// Preparing the built-in face for a 1920 x 1080 window on the headless device, beside the
// yardstick of rasterising the whole face once at that size (rasterize_svg) in the same run:
// - the preparation worker (preview layers, SVG parse, element renderers, badge), with the
//   event-loop thread pumping the device's thread as a frame loop would;
// - the full-size layer worker;
// - both one after the other, as a start-up does them;
// - the same preparation stepped on the device's own thread (nothing forwarded), to show
//   what the forwarding to the device's thread costs.
// The counter "forwarded" is the number of items the device's thread ran for one preparation
// (each a round trip that a worker waited for, or a release it posted).
//
// Faces that grow, each beside its yardstick:
// - a face near the limit of elements a face may hold (shapes straight in the drawing, three
//   hands): its parse, first style and preparation, beside rasterising it whole once;
// - a sprite of 500 frames over a dial of 5000 shapes, each frame in a wrapper group (plain,
//   or see-through), beside the same frames without wrappers: the time should follow the
//   frames, not frames times the size of the drawing.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/metadata/style.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/preparation/workers.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin {
namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

struct Look {
    std::string svg_text;
    LayerList layer_texts;
    std::vector<ClockElement> elements;
    float scale = 0.9f;
};

const Look* builtin_look() {
    static const Look* look = []() -> const Look* {
        Result<ClockMetadata> metadata = parse_clock_metadata(vembo_face_svg(), SettingsMap{});
        if (!metadata) return nullptr;
        ClockStyle style{std::string(vembo_face_svg()), std::move(*metadata)};
        StyleChange change = style.update(ClockTime::test_time());
        auto* changed = std::get_if<StyleChanged>(&change);
        if (changed == nullptr) return nullptr;
        return new Look{changed->svg, changed->layers, changed->elements, changed->size};
    }();
    return look;
}

struct Headless {
    gpu::Gpu gpu;
    std::shared_ptr<const ClockPipelines> pipelines;

    PreparationGpu share() const {
        return PreparationGpu(gpu.device.share(), gpu.queue.share(), pipelines, gpu.device_thread);
    }
};

const Headless* headless() {
    static const Headless* made = []() -> const Headless* {
        // Without a display Dawn's OpenGL ES backend needs EGL's surfaceless platform.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        auto gpu = gpu::create_gpu();
        if (!gpu) return nullptr;
        auto* headless = new Headless{std::move(*gpu), nullptr};
        headless->pipelines =
            std::make_shared<const ClockPipelines>(create_clock_pipelines(headless->gpu, WGPUTextureFormat_BGRA8Unorm));
        return headless;
    }();
    return made;
}

// Pumps the device's thread, as the frame loop does, until the channel answers; adds the
// forwarded items that ran to `forwarded`. False when the worker sent nothing.
template <class Source>
bool await(const Headless& headless, Source& source, std::size_t& forwarded) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (;;) {
        auto polled = source.try_receive();
        if (polled.index() == 1) {
            forwarded += headless.gpu.device_thread->pump();
            return true;
        }
        if (polled.index() == 2 || std::chrono::steady_clock::now() > deadline) return false;
        const std::size_t ran = headless.gpu.device_thread->pump();
        forwarded += ran;
        if (ran == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

bool ready(benchmark::State& state, const Headless*& gpu, const Look*& look) {
    gpu = headless();
    look = builtin_look();
    if (gpu == nullptr) state.SkipWithError("no headless GPU");
    if (look == nullptr) state.SkipWithError("the built-in face gives no look");
    return gpu != nullptr && look != nullptr;
}

// One run of the preparation worker, the device's thread pumped until it answers.
void run_preparation(benchmark::State& state, const Headless& gpu, const Look& look, std::size_t& forwarded) {
    PreparationHandle handle = spawn_preparation(
        Preparation::create(gpu.share(), look.svg_text, look.layer_texts, look.elements, kWidth, kHeight, look.scale));
    if (!await(gpu, handle, forwarded)) state.SkipWithError("the preparation sent nothing");
}

// One run of the full-size layer worker for a face box of `box`.
void run_full_size_layers(benchmark::State& state, const Headless& gpu, const Look& look, const PixelSize& box,
                          std::size_t& forwarded) {
    OneShotReceiver<FullSizeLayers> receiver = spawn_full_size_layers(look.layer_texts, box);
    if (!await(gpu, receiver, forwarded)) state.SkipWithError("the full-size worker sent nothing");
}

void BM_RasterizeWholeFace(benchmark::State& state) {
    const Look* look = builtin_look();
    if (look == nullptr) return state.SkipWithError("the built-in face gives no look");
    for (auto _ : state) {
        Result<RasterImage> image = rasterize_svg(look->svg_text, kWidth, kHeight);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RasterizeWholeFace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreparationWorker(benchmark::State& state) {
    const Headless* gpu;
    const Look* look;
    if (!ready(state, gpu, look)) return;
    std::size_t forwarded = 0;
    for (auto _ : state) {
        run_preparation(state, *gpu, *look, forwarded);
    }
    state.counters["forwarded"] =
        benchmark::Counter(static_cast<double>(forwarded), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PreparationWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullSizeLayersWorker(benchmark::State& state) {
    const Headless* gpu;
    const Look* look;
    if (!ready(state, gpu, look)) return;
    const PixelSize box = face_box_size(kWidth, kHeight, look->scale);
    std::size_t forwarded = 0;
    for (auto _ : state) {
        run_full_size_layers(state, *gpu, *look, box, forwarded);
    }
}
BENCHMARK(BM_FullSizeLayersWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreparationThenFullSizeLayers(benchmark::State& state) {
    const Headless* gpu;
    const Look* look;
    if (!ready(state, gpu, look)) return;
    const PixelSize box = face_box_size(kWidth, kHeight, look->scale);
    std::size_t forwarded = 0;
    for (auto _ : state) {
        run_preparation(state, *gpu, *look, forwarded);
        run_full_size_layers(state, *gpu, *look, box, forwarded);
    }
    state.counters["forwarded"] =
        benchmark::Counter(static_cast<double>(forwarded), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PreparationThenFullSizeLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreparationOnTheDeviceThread(benchmark::State& state) {
    const Headless* gpu;
    const Look* look;
    if (!ready(state, gpu, look)) return;
    for (auto _ : state) {
        Preparation preparation = Preparation::create(gpu->share(), look->svg_text, look->layer_texts, look->elements,
                                                      kWidth, kHeight, look->scale);
        StepResult<PreparedClock> step = MoreWork{};
        while (std::holds_alternative<MoreWork>(step)) step = preparation.step();
        if (auto* failed = std::get_if<StepFailed>(&step)) state.SkipWithError(failed->error.c_str());
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BM_PreparationOnTheDeviceThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Faces that grow ----------------------------------------------------------------------

std::string generated_face(std::string_view drawing, std::string_view items) {
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">{}"
        "<metadata><quarvelin>{}</quarvelin></metadata></svg>",
        drawing, items);
}

std::string square(long i, std::string_view fill = "#369") {
    return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"3\" height=\"3\" fill=\"{}\"/>", i % 997, i % 991, fill);
}

// 1000 elements short of the limit: shapes straight in the drawing and three hands.
const std::string& near_limit_face() {
    static const std::string text = [] {
        std::string drawing;
        const long shapes = static_cast<long>(xml::max_elements) - 1000;
        for (long i = 0; i < shapes; ++i) drawing += square(i);
        for (const char* hand : {"hours", "minutes", "seconds"}) {
            drawing += fmt::format("<g id=\"{}\">{}</g>", hand, square(1, "#000"));
        }
        return generated_face(drawing,
                              "<rotate id=\"hours\" value=\"$hour * 30\" center-x=\"500\" center-y=\"500\"/>"
                              "<rotate id=\"minutes\" value=\"$minute * 6\" center-x=\"500\" center-y=\"500\"/>"
                              "<rotate id=\"seconds\" value=\"$second * 6\" center-x=\"500\" center-y=\"500\"/>");
    }();
    return text;
}

// A sprite of 500 frames over a dial of 5000 shapes; each frame in `wrapper` (none, "<g>",
// or a see-through group).
std::string sprite_face(std::string_view wrapper) {
    std::string drawing;
    for (long i = 0; i < 5000; ++i) drawing += square(i);
    for (long f = 0; f < 500; ++f) {
        const std::string frame = fmt::format("<g id=\"frame_{}\">{}</g>", f, square(f, "#000"));
        drawing += wrapper.empty() ? frame : fmt::format("{}{}</g>", wrapper, frame);
    }
    return generated_face(drawing, "<sprite id=\"s\" value=\"$second\" glyphs=\"frame\"/>");
}

// The look of a face at the test time, as the renderer set-up makes it.
std::optional<Look> look_of(const std::string& text) {
    Result<LoadedFace> face = load_face(text, SettingsMap{});
    if (!face) return std::nullopt;
    ClockStyle style(std::move(*face));
    StyleChange change = style.update(ClockTime::test_time());
    auto* changed = std::get_if<StyleChanged>(&change);
    if (changed == nullptr) return std::nullopt;
    return Look{changed->svg, changed->layers, changed->elements, changed->size};
}

void BM_RasterizeNearLimitFace(benchmark::State& state) {
    const std::string& text = near_limit_face();
    for (auto _ : state) {
        Result<RasterImage> image = rasterize_svg(text, kWidth, kHeight);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_RasterizeNearLimitFace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Parse, first style and preparation: the way from the text to the first clock frame.
void BM_FirstFrameNearLimitFace(benchmark::State& state) {
    const Headless* gpu = headless();
    if (gpu == nullptr) return state.SkipWithError("no headless GPU");
    const std::string& text = near_limit_face();
    std::size_t forwarded = 0;
    for (auto _ : state) {
        std::optional<Look> look = look_of(text);
        if (!look) return state.SkipWithError("the face near the limit gives no look");
        run_preparation(state, *gpu, *look, forwarded);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_FirstFrameNearLimitFace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The preparation of the sprite face for a 640 x 360 window; the argument picks the wrapper:
// 0 none (the yardstick), 1 a plain group, 2 a see-through group.
void BM_SpriteFramesPreparation(benchmark::State& state) {
    const Headless* gpu = headless();
    if (gpu == nullptr) return state.SkipWithError("no headless GPU");
    const std::string_view wrappers[] = {"", "<g>", "<g opacity=\"0.9\">"};
    const std::optional<Look> look = look_of(sprite_face(wrappers[state.range(0)]));
    if (!look) return state.SkipWithError("the sprite face gives no look");
    std::size_t forwarded = 0;
    for (auto _ : state) {
        PreparationHandle handle = spawn_preparation(Preparation::create(
            gpu->share(), look->svg_text, look->layer_texts, look->elements, 640, 360, look->scale));
        if (!await(*gpu, handle, forwarded)) state.SkipWithError("the preparation sent nothing");
    }
    state.counters["frames"] = 500;
}
BENCHMARK(BM_SpriteFramesPreparation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarvelin
